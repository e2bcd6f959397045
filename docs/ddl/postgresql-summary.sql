-- The summary of the movements before a report's range, for an existing
-- WsXMLDorvik report database on PostgreSQL (postgresql.sql makes new
-- databases with it): two tables of the movements summed per deposit, type
-- and month, kept by triggers on the movement tables in the transaction of
-- every write (so replicated to standbys with the rows), and filled here
-- from the rows already there. Run it as the owner of the tables:
--   psql -v ON_ERROR_STOP=1 -d dorvik -f postgresql-summary.sql
-- It may run again: it makes what is missing, replaces the triggers and
-- fills the summary anew, in one transaction that keeps writers of the
-- movement tables waiting until it ends. The service's login only reads
-- the summary. To remove it:
--   drop table toneladas_por_mes, contenedores_por_mes cascade;
--   drop function toneladas_por_mes_cuenta, contenedores_por_mes_cuenta,
--     toneladas_por_mes_sentencia, contenedores_por_mes_sentencia cascade;
--
-- A row counts what the report's opening balance counts (the kinds of entry
-- and exit of each report, under the columns' own comparison rules), keyed
-- by the exact text of the type and the first six characters of the date
-- (collation "C"), with the counts that tell where a month's sums are not
-- those of the report's statement: fraccionarios (weights that are not
-- whole numbers, or of 2^52 or more; their weights are left out of peso and
-- magnitud), malformadas (dates that are not eight digits) and otros_tipos
-- (types that are "ENT" or "SAL" only under a collation that ignores case).
-- Rows without a deposit or a date count in no report and are left out.
-- The triggers run once per statement, on the rows it wrote; two writers
-- of the same deposit and month wait for each other's commit.

set client_min_messages = warning;
-- postgresql.sql runs this file inside its own transaction.
\if :{?wsxml_summary_inside}
\else
begin;
\endif

lock table toneladasidx, Fila_Movimiento, Fila_Contenedor in share row exclusive mode;

create table if not exists toneladas_por_mes (
    deposito_mov integer not null,
    tipo_mov varchar(3) collate "C" not null,
    mes varchar(6) collate "C" not null,
    filas bigint not null,
    bultos double precision not null,
    peso double precision not null,
    magnitud double precision not null,
    fraccionarios bigint not null,
    malformadas bigint not null,
    otros_tipos bigint not null,
    primary key (deposito_mov, tipo_mov, mes)
);

create table if not exists contenedores_por_mes (
    deposito_mov integer not null,
    tipo_mov varchar(3) collate "C" not null,
    mes varchar(6) collate "C" not null,
    filas bigint not null,
    boxes bigint not null,
    teus bigint not null,
    malformadas bigint not null,
    otros_tipos bigint not null,
    primary key (deposito_mov, tipo_mov, mes)
);

-- The statement that adds (signo 1) or takes away (signo -1) the tonnage
-- rows of `movimientos` (a table, or a trigger's transition table).
create or replace function toneladas_por_mes_sentencia(movimientos text, signo integer) returns text
language sql immutable as $f$
select format($s$
    insert into toneladas_por_mes
    select m.deposito_mov, m.tipo_mov collate "C", substr(m.fecha_mov collate "C", 1, 6),
        %1$s * count(*),
        %1$s * coalesce(sum(m.bultos), 0),
        %1$s * coalesce(sum(m.peso_bruto) filter (where m.peso_bruto = round(m.peso_bruto)
                                                   and abs(m.peso_bruto) < 4503599627370496), 0),
        %1$s * coalesce(sum(abs(m.peso_bruto)) filter (where m.peso_bruto = round(m.peso_bruto)
                                                        and abs(m.peso_bruto) < 4503599627370496), 0),
        %1$s * count(*) filter (where not (m.peso_bruto = round(m.peso_bruto)
                                           and abs(m.peso_bruto) < 4503599627370496)),
        %1$s * count(*) filter (where m.fecha_mov collate "C" !~ '^[0-9]{8}$'),
        %1$s * count(*) filter (where m.tipo_mov collate "C" not in ('ENT', 'SAL'))
    from %2$s m
    where m.deposito_mov is not null and m.fecha_mov is not null
    and ((m.tipo_mov = 'SAL')
        or (((m.operacion_ingreso <> 'F') and (m.operacion_ingreso <> 'A') and (m.operacion_ingreso <> '0'))
            and (m.tipo_mov = 'ENT')))
    group by 1, 2, 3
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = toneladas_por_mes.filas + excluded.filas,
        bultos = toneladas_por_mes.bultos + excluded.bultos,
        peso = toneladas_por_mes.peso + excluded.peso,
        magnitud = toneladas_por_mes.magnitud + excluded.magnitud,
        fraccionarios = toneladas_por_mes.fraccionarios + excluded.fraccionarios,
        malformadas = toneladas_por_mes.malformadas + excluded.malformadas,
        otros_tipos = toneladas_por_mes.otros_tipos + excluded.otros_tipos
    $s$, signo, movimientos)
$f$;

-- The same for the containers of the movements `movimientos` joined to the
-- containers `contenedores`: one box per container row, with its TEUs.
create or replace function contenedores_por_mes_sentencia(movimientos text, contenedores text, signo integer)
returns text language sql immutable as $f$
select format($s$
    insert into contenedores_por_mes
    select m.deposito_mov, m.tipo_mov collate "C", substr(m.fecha_mov collate "C", 1, 6),
        %1$s * count(*), %1$s * count(*), %1$s * coalesce(sum(c.teus), 0),
        %1$s * count(*) filter (where m.fecha_mov collate "C" !~ '^[0-9]{8}$'),
        %1$s * count(*) filter (where m.tipo_mov collate "C" not in ('ENT', 'SAL'))
    from %2$s m, %3$s c
    where m.codigo_Mov = c.codigo_Mov
    and m.deposito_mov is not null and m.fecha_mov is not null
    and (((m.operacion_ingreso = 'I') and (m.tipo_mov = 'ENT')) or (m.tipo_mov = 'SAL'))
    group by 1, 2, 3
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = contenedores_por_mes.filas + excluded.filas,
        boxes = contenedores_por_mes.boxes + excluded.boxes,
        teus = contenedores_por_mes.teus + excluded.teus,
        malformadas = contenedores_por_mes.malformadas + excluded.malformadas,
        otros_tipos = contenedores_por_mes.otros_tipos + excluded.otros_tipos
    $s$, signo, movimientos, contenedores)
$f$;

-- The trigger functions run as the owner of the summary, whoever writes the
-- movements. A TRUNCATE of a movement table empties what it summed.
create or replace function toneladas_por_mes_cuenta() returns trigger
language plpgsql security definer set search_path from current as $f$
begin
    if tg_op = 'TRUNCATE' then
        delete from toneladas_por_mes;
        return null;
    end if;
    if tg_op in ('UPDATE', 'DELETE') then
        execute toneladas_por_mes_sentencia('viejas', -1);
    end if;
    if tg_op in ('UPDATE', 'INSERT') then
        execute toneladas_por_mes_sentencia('nuevas', 1);
    end if;
    return null;
end
$f$;

create or replace function contenedores_por_mes_cuenta() returns trigger
language plpgsql security definer set search_path from current as $f$
begin
    if tg_op = 'TRUNCATE' then
        delete from contenedores_por_mes;
        return null;
    end if;
    if tg_op in ('UPDATE', 'DELETE') then
        execute case when tg_table_name = 'fila_movimiento'
                     then contenedores_por_mes_sentencia('viejas', 'Fila_Contenedor', -1)
                     else contenedores_por_mes_sentencia('Fila_Movimiento', 'viejas', -1) end;
    end if;
    if tg_op in ('UPDATE', 'INSERT') then
        execute case when tg_table_name = 'fila_movimiento'
                     then contenedores_por_mes_sentencia('nuevas', 'Fila_Contenedor', 1)
                     else contenedores_por_mes_sentencia('Fila_Movimiento', 'nuevas', 1) end;
    end if;
    return null;
end
$f$;

drop trigger if exists toneladas_por_mes_alta on toneladasidx;
drop trigger if exists toneladas_por_mes_baja on toneladasidx;
drop trigger if exists toneladas_por_mes_cambio on toneladasidx;
drop trigger if exists toneladas_por_mes_vaciado on toneladasidx;
create trigger toneladas_por_mes_alta after insert on toneladasidx
    referencing new table as nuevas for each statement execute function toneladas_por_mes_cuenta();
create trigger toneladas_por_mes_baja after delete on toneladasidx
    referencing old table as viejas for each statement execute function toneladas_por_mes_cuenta();
create trigger toneladas_por_mes_cambio after update on toneladasidx
    referencing old table as viejas new table as nuevas for each statement execute function toneladas_por_mes_cuenta();
create trigger toneladas_por_mes_vaciado after truncate on toneladasidx
    for each statement execute function toneladas_por_mes_cuenta();

drop trigger if exists contenedores_por_mes_alta on Fila_Movimiento;
drop trigger if exists contenedores_por_mes_baja on Fila_Movimiento;
drop trigger if exists contenedores_por_mes_cambio on Fila_Movimiento;
drop trigger if exists contenedores_por_mes_vaciado on Fila_Movimiento;
create trigger contenedores_por_mes_alta after insert on Fila_Movimiento
    referencing new table as nuevas for each statement execute function contenedores_por_mes_cuenta();
create trigger contenedores_por_mes_baja after delete on Fila_Movimiento
    referencing old table as viejas for each statement execute function contenedores_por_mes_cuenta();
create trigger contenedores_por_mes_cambio after update on Fila_Movimiento
    referencing old table as viejas new table as nuevas for each statement execute function contenedores_por_mes_cuenta();
create trigger contenedores_por_mes_vaciado after truncate on Fila_Movimiento
    for each statement execute function contenedores_por_mes_cuenta();

drop trigger if exists contenedores_por_mes_alta on Fila_Contenedor;
drop trigger if exists contenedores_por_mes_baja on Fila_Contenedor;
drop trigger if exists contenedores_por_mes_cambio on Fila_Contenedor;
drop trigger if exists contenedores_por_mes_vaciado on Fila_Contenedor;
create trigger contenedores_por_mes_alta after insert on Fila_Contenedor
    referencing new table as nuevas for each statement execute function contenedores_por_mes_cuenta();
create trigger contenedores_por_mes_baja after delete on Fila_Contenedor
    referencing old table as viejas for each statement execute function contenedores_por_mes_cuenta();
create trigger contenedores_por_mes_cambio after update on Fila_Contenedor
    referencing old table as viejas new table as nuevas for each statement execute function contenedores_por_mes_cuenta();
create trigger contenedores_por_mes_vaciado after truncate on Fila_Contenedor
    for each statement execute function contenedores_por_mes_cuenta();

-- The rows already there.
delete from toneladas_por_mes;
delete from contenedores_por_mes;
do $$
begin
    execute toneladas_por_mes_sentencia('toneladasidx', 1);
    execute contenedores_por_mes_sentencia('Fila_Movimiento', 'Fila_Contenedor', 1);
end
$$;

do $$
begin
    if exists (select from pg_roles where rolname = 'dorvik') then
        grant select on toneladas_por_mes, contenedores_por_mes to dorvik;
    end if;
end
$$;

\if :{?wsxml_summary_inside}
\else
commit;
\endif
analyze toneladas_por_mes, contenedores_por_mes;
