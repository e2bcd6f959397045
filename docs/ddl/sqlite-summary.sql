-- The summary of the movements before a report's range, for an existing
-- WsXMLDorvik report database in an SQLite file (sqlite.sql makes new
-- databases with it): two tables of the movements summed per deposit, type
-- and month, kept by triggers on the movement tables in the transaction of
-- every write, and filled here from the rows already there.
--   sqlite3 /var/lib/wsxmldorvik/dorvik.db < sqlite-summary.sql
-- It may run again: it makes what is missing, replaces the triggers and
-- fills the summary anew, in one transaction. Writers wait for it.
-- The service uses the summary where the file has it (docs/performance.md):
-- an opening balance then reads a few rows per month instead of every
-- movement. To remove it, drop the two tables; their triggers go with the
-- movement tables' triggers named *_por_mes_*:
--   drop table toneladas_por_mes; drop table contenedores_por_mes;
--   and the triggers listed by: select name from sqlite_master where type = 'trigger';
--
-- A row counts what the report's opening balance counts (the kinds of entry
-- and exit of each report, under the columns' own comparison rules), keyed
-- by the exact text of the type and the first six characters of the date,
-- with the counts that tell where a month's sums are not those of the
-- report's statement: fraccionarios (weights that are not whole numbers, or
-- of 2^52 or more; their weights are left out of peso and magnitud),
-- malformadas (dates that are not eight digits) and otros_tipos (types that
-- are "ENT" or "SAL" only without regard to case). Rows without a deposit
-- or a date count in no report and are left out.

begin immediate;

create table if not exists toneladas_por_mes (
    deposito_mov integer not null,
    tipo_mov varchar(3) collate binary not null,
    mes varchar(6) collate binary not null,
    filas integer not null,
    bultos double precision not null,
    peso double precision not null,
    magnitud double precision not null,
    fraccionarios integer not null,
    malformadas integer not null,
    otros_tipos integer not null,
    primary key (deposito_mov, tipo_mov, mes)
);

create table if not exists contenedores_por_mes (
    deposito_mov integer not null,
    tipo_mov varchar(3) collate binary not null,
    mes varchar(6) collate binary not null,
    filas integer not null,
    boxes integer not null,
    teus integer not null,
    malformadas integer not null,
    otros_tipos integer not null,
    primary key (deposito_mov, tipo_mov, mes)
);

-- Tonnage: every row of toneladasidx that the report counts adds itself
-- (signo 1) or takes itself away (signo -1).

drop trigger if exists toneladas_por_mes_alta;
drop trigger if exists toneladas_por_mes_baja;
drop trigger if exists toneladas_por_mes_cambio;

create trigger toneladas_por_mes_alta after insert on toneladasidx
when new.deposito_mov is not null and new.fecha_mov is not null
begin
    insert into toneladas_por_mes
    select new.deposito_mov, new.tipo_mov, substr(new.fecha_mov, 1, 6), 1, coalesce(new.bultos, 0),
        case when new.peso_bruto is null then 0
             when new.peso_bruto = round(new.peso_bruto) and abs(new.peso_bruto) < 4503599627370496.0
             then new.peso_bruto else 0 end,
        case when new.peso_bruto is null then 0
             when new.peso_bruto = round(new.peso_bruto) and abs(new.peso_bruto) < 4503599627370496.0
             then abs(new.peso_bruto) else 0 end,
        case when new.peso_bruto is null then 0
             when new.peso_bruto = round(new.peso_bruto) and abs(new.peso_bruto) < 4503599627370496.0
             then 0 else 1 end,
        case when new.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else 1 end,
        case when new.tipo_mov collate binary in ('ENT', 'SAL') then 0 else 1 end
    where ((new.tipo_mov = 'SAL')
        or (((new.operacion_ingreso <> 'F') and (new.operacion_ingreso <> 'A') and (new.operacion_ingreso <> '0'))
            and (new.tipo_mov = 'ENT')))
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = filas + excluded.filas, bultos = bultos + excluded.bultos, peso = peso + excluded.peso,
        magnitud = magnitud + excluded.magnitud, fraccionarios = fraccionarios + excluded.fraccionarios,
        malformadas = malformadas + excluded.malformadas, otros_tipos = otros_tipos + excluded.otros_tipos;
end;

create trigger toneladas_por_mes_baja after delete on toneladasidx
when old.deposito_mov is not null and old.fecha_mov is not null
begin
    insert into toneladas_por_mes
    select old.deposito_mov, old.tipo_mov, substr(old.fecha_mov, 1, 6), -1, -coalesce(old.bultos, 0),
        case when old.peso_bruto is null then 0
             when old.peso_bruto = round(old.peso_bruto) and abs(old.peso_bruto) < 4503599627370496.0
             then -old.peso_bruto else 0 end,
        case when old.peso_bruto is null then 0
             when old.peso_bruto = round(old.peso_bruto) and abs(old.peso_bruto) < 4503599627370496.0
             then -abs(old.peso_bruto) else 0 end,
        case when old.peso_bruto is null then 0
             when old.peso_bruto = round(old.peso_bruto) and abs(old.peso_bruto) < 4503599627370496.0
             then 0 else -1 end,
        case when old.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else -1 end,
        case when old.tipo_mov collate binary in ('ENT', 'SAL') then 0 else -1 end
    where ((old.tipo_mov = 'SAL')
        or (((old.operacion_ingreso <> 'F') and (old.operacion_ingreso <> 'A') and (old.operacion_ingreso <> '0'))
            and (old.tipo_mov = 'ENT')))
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = filas + excluded.filas, bultos = bultos + excluded.bultos, peso = peso + excluded.peso,
        magnitud = magnitud + excluded.magnitud, fraccionarios = fraccionarios + excluded.fraccionarios,
        malformadas = malformadas + excluded.malformadas, otros_tipos = otros_tipos + excluded.otros_tipos;
end;

create trigger toneladas_por_mes_cambio after update on toneladasidx
begin
    insert into toneladas_por_mes
    select old.deposito_mov, old.tipo_mov, substr(old.fecha_mov, 1, 6), -1, -coalesce(old.bultos, 0),
        case when old.peso_bruto is null then 0
             when old.peso_bruto = round(old.peso_bruto) and abs(old.peso_bruto) < 4503599627370496.0
             then -old.peso_bruto else 0 end,
        case when old.peso_bruto is null then 0
             when old.peso_bruto = round(old.peso_bruto) and abs(old.peso_bruto) < 4503599627370496.0
             then -abs(old.peso_bruto) else 0 end,
        case when old.peso_bruto is null then 0
             when old.peso_bruto = round(old.peso_bruto) and abs(old.peso_bruto) < 4503599627370496.0
             then 0 else -1 end,
        case when old.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else -1 end,
        case when old.tipo_mov collate binary in ('ENT', 'SAL') then 0 else -1 end
    where old.deposito_mov is not null and old.fecha_mov is not null
    and ((old.tipo_mov = 'SAL')
        or (((old.operacion_ingreso <> 'F') and (old.operacion_ingreso <> 'A') and (old.operacion_ingreso <> '0'))
            and (old.tipo_mov = 'ENT')))
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = filas + excluded.filas, bultos = bultos + excluded.bultos, peso = peso + excluded.peso,
        magnitud = magnitud + excluded.magnitud, fraccionarios = fraccionarios + excluded.fraccionarios,
        malformadas = malformadas + excluded.malformadas, otros_tipos = otros_tipos + excluded.otros_tipos;
    insert into toneladas_por_mes
    select new.deposito_mov, new.tipo_mov, substr(new.fecha_mov, 1, 6), 1, coalesce(new.bultos, 0),
        case when new.peso_bruto is null then 0
             when new.peso_bruto = round(new.peso_bruto) and abs(new.peso_bruto) < 4503599627370496.0
             then new.peso_bruto else 0 end,
        case when new.peso_bruto is null then 0
             when new.peso_bruto = round(new.peso_bruto) and abs(new.peso_bruto) < 4503599627370496.0
             then abs(new.peso_bruto) else 0 end,
        case when new.peso_bruto is null then 0
             when new.peso_bruto = round(new.peso_bruto) and abs(new.peso_bruto) < 4503599627370496.0
             then 0 else 1 end,
        case when new.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else 1 end,
        case when new.tipo_mov collate binary in ('ENT', 'SAL') then 0 else 1 end
    where new.deposito_mov is not null and new.fecha_mov is not null
    and ((new.tipo_mov = 'SAL')
        or (((new.operacion_ingreso <> 'F') and (new.operacion_ingreso <> 'A') and (new.operacion_ingreso <> '0'))
            and (new.tipo_mov = 'ENT')))
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = filas + excluded.filas, bultos = bultos + excluded.bultos, peso = peso + excluded.peso,
        magnitud = magnitud + excluded.magnitud, fraccionarios = fraccionarios + excluded.fraccionarios,
        malformadas = malformadas + excluded.malformadas, otros_tipos = otros_tipos + excluded.otros_tipos;
end;

-- Containers: a movement of Fila_Movimiento that the report counts adds
-- one box per row of Fila_Contenedor with its code, with its TEUs; the
-- triggers of both tables add and take away what a write joins.

drop trigger if exists contenedores_por_mes_alta_movimiento;
drop trigger if exists contenedores_por_mes_baja_movimiento;
drop trigger if exists contenedores_por_mes_cambio_movimiento;
drop trigger if exists contenedores_por_mes_alta_contenedor;
drop trigger if exists contenedores_por_mes_baja_contenedor;
drop trigger if exists contenedores_por_mes_cambio_contenedor;

create trigger contenedores_por_mes_alta_movimiento after insert on Fila_Movimiento
when new.deposito_mov is not null and new.fecha_mov is not null
    and (((new.operacion_ingreso = 'I') and (new.tipo_mov = 'ENT')) or (new.tipo_mov = 'SAL'))
begin
    insert into contenedores_por_mes
    select new.deposito_mov, new.tipo_mov, substr(new.fecha_mov, 1, 6), count(*), count(*),
        coalesce(sum(c.teus), 0),
        case when new.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else count(*) end,
        case when new.tipo_mov collate binary in ('ENT', 'SAL') then 0 else count(*) end
    from Fila_Contenedor c where c.codigo_Mov = new.codigo_Mov group by c.codigo_Mov
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = filas + excluded.filas, boxes = boxes + excluded.boxes, teus = teus + excluded.teus,
        malformadas = malformadas + excluded.malformadas, otros_tipos = otros_tipos + excluded.otros_tipos;
end;

create trigger contenedores_por_mes_baja_movimiento after delete on Fila_Movimiento
when old.deposito_mov is not null and old.fecha_mov is not null
    and (((old.operacion_ingreso = 'I') and (old.tipo_mov = 'ENT')) or (old.tipo_mov = 'SAL'))
begin
    insert into contenedores_por_mes
    select old.deposito_mov, old.tipo_mov, substr(old.fecha_mov, 1, 6), -count(*), -count(*),
        -coalesce(sum(c.teus), 0),
        case when old.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else -count(*) end,
        case when old.tipo_mov collate binary in ('ENT', 'SAL') then 0 else -count(*) end
    from Fila_Contenedor c where c.codigo_Mov = old.codigo_Mov group by c.codigo_Mov
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = filas + excluded.filas, boxes = boxes + excluded.boxes, teus = teus + excluded.teus,
        malformadas = malformadas + excluded.malformadas, otros_tipos = otros_tipos + excluded.otros_tipos;
end;

create trigger contenedores_por_mes_cambio_movimiento after update on Fila_Movimiento
begin
    insert into contenedores_por_mes
    select old.deposito_mov, old.tipo_mov, substr(old.fecha_mov, 1, 6), -count(*), -count(*),
        -coalesce(sum(c.teus), 0),
        case when old.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else -count(*) end,
        case when old.tipo_mov collate binary in ('ENT', 'SAL') then 0 else -count(*) end
    from Fila_Contenedor c where c.codigo_Mov = old.codigo_Mov
    and old.deposito_mov is not null and old.fecha_mov is not null
    and (((old.operacion_ingreso = 'I') and (old.tipo_mov = 'ENT')) or (old.tipo_mov = 'SAL'))
    group by c.codigo_Mov
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = filas + excluded.filas, boxes = boxes + excluded.boxes, teus = teus + excluded.teus,
        malformadas = malformadas + excluded.malformadas, otros_tipos = otros_tipos + excluded.otros_tipos;
    insert into contenedores_por_mes
    select new.deposito_mov, new.tipo_mov, substr(new.fecha_mov, 1, 6), count(*), count(*),
        coalesce(sum(c.teus), 0),
        case when new.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else count(*) end,
        case when new.tipo_mov collate binary in ('ENT', 'SAL') then 0 else count(*) end
    from Fila_Contenedor c where c.codigo_Mov = new.codigo_Mov
    and new.deposito_mov is not null and new.fecha_mov is not null
    and (((new.operacion_ingreso = 'I') and (new.tipo_mov = 'ENT')) or (new.tipo_mov = 'SAL'))
    group by c.codigo_Mov
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = filas + excluded.filas, boxes = boxes + excluded.boxes, teus = teus + excluded.teus,
        malformadas = malformadas + excluded.malformadas, otros_tipos = otros_tipos + excluded.otros_tipos;
end;

create trigger contenedores_por_mes_alta_contenedor after insert on Fila_Contenedor
begin
    insert into contenedores_por_mes
    select m.deposito_mov, m.tipo_mov collate binary, substr(m.fecha_mov, 1, 6), count(*), count(*),
        count(*) * coalesce(new.teus, 0),
        sum(case when m.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else 1 end),
        sum(case when m.tipo_mov collate binary in ('ENT', 'SAL') then 0 else 1 end)
    from Fila_Movimiento m where m.codigo_Mov = new.codigo_Mov
    and m.deposito_mov is not null and m.fecha_mov is not null
    and (((m.operacion_ingreso = 'I') and (m.tipo_mov = 'ENT')) or (m.tipo_mov = 'SAL'))
    group by m.deposito_mov, m.tipo_mov collate binary, substr(m.fecha_mov, 1, 6)
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = filas + excluded.filas, boxes = boxes + excluded.boxes, teus = teus + excluded.teus,
        malformadas = malformadas + excluded.malformadas, otros_tipos = otros_tipos + excluded.otros_tipos;
end;

create trigger contenedores_por_mes_baja_contenedor after delete on Fila_Contenedor
begin
    insert into contenedores_por_mes
    select m.deposito_mov, m.tipo_mov collate binary, substr(m.fecha_mov, 1, 6), -count(*), -count(*),
        -count(*) * coalesce(old.teus, 0),
        -sum(case when m.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else 1 end),
        -sum(case when m.tipo_mov collate binary in ('ENT', 'SAL') then 0 else 1 end)
    from Fila_Movimiento m where m.codigo_Mov = old.codigo_Mov
    and m.deposito_mov is not null and m.fecha_mov is not null
    and (((m.operacion_ingreso = 'I') and (m.tipo_mov = 'ENT')) or (m.tipo_mov = 'SAL'))
    group by m.deposito_mov, m.tipo_mov collate binary, substr(m.fecha_mov, 1, 6)
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = filas + excluded.filas, boxes = boxes + excluded.boxes, teus = teus + excluded.teus,
        malformadas = malformadas + excluded.malformadas, otros_tipos = otros_tipos + excluded.otros_tipos;
end;

create trigger contenedores_por_mes_cambio_contenedor after update on Fila_Contenedor
begin
    insert into contenedores_por_mes
    select m.deposito_mov, m.tipo_mov collate binary, substr(m.fecha_mov, 1, 6), -count(*), -count(*),
        -count(*) * coalesce(old.teus, 0),
        -sum(case when m.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else 1 end),
        -sum(case when m.tipo_mov collate binary in ('ENT', 'SAL') then 0 else 1 end)
    from Fila_Movimiento m where m.codigo_Mov = old.codigo_Mov
    and m.deposito_mov is not null and m.fecha_mov is not null
    and (((m.operacion_ingreso = 'I') and (m.tipo_mov = 'ENT')) or (m.tipo_mov = 'SAL'))
    group by m.deposito_mov, m.tipo_mov collate binary, substr(m.fecha_mov, 1, 6)
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = filas + excluded.filas, boxes = boxes + excluded.boxes, teus = teus + excluded.teus,
        malformadas = malformadas + excluded.malformadas, otros_tipos = otros_tipos + excluded.otros_tipos;
    insert into contenedores_por_mes
    select m.deposito_mov, m.tipo_mov collate binary, substr(m.fecha_mov, 1, 6), count(*), count(*),
        count(*) * coalesce(new.teus, 0),
        sum(case when m.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else 1 end),
        sum(case when m.tipo_mov collate binary in ('ENT', 'SAL') then 0 else 1 end)
    from Fila_Movimiento m where m.codigo_Mov = new.codigo_Mov
    and m.deposito_mov is not null and m.fecha_mov is not null
    and (((m.operacion_ingreso = 'I') and (m.tipo_mov = 'ENT')) or (m.tipo_mov = 'SAL'))
    group by m.deposito_mov, m.tipo_mov collate binary, substr(m.fecha_mov, 1, 6)
    on conflict (deposito_mov, tipo_mov, mes) do update set
        filas = filas + excluded.filas, boxes = boxes + excluded.boxes, teus = teus + excluded.teus,
        malformadas = malformadas + excluded.malformadas, otros_tipos = otros_tipos + excluded.otros_tipos;
end;

-- The rows already there.

delete from toneladas_por_mes;
insert into toneladas_por_mes
select m.deposito_mov, m.tipo_mov collate binary, substr(m.fecha_mov, 1, 6), count(*), coalesce(sum(m.bultos), 0),
    coalesce(sum(case when m.peso_bruto = round(m.peso_bruto) and abs(m.peso_bruto) < 4503599627370496.0
                      then m.peso_bruto else 0 end), 0),
    coalesce(sum(case when m.peso_bruto = round(m.peso_bruto) and abs(m.peso_bruto) < 4503599627370496.0
                      then abs(m.peso_bruto) else 0 end), 0),
    sum(case when m.peso_bruto is null then 0
             when m.peso_bruto = round(m.peso_bruto) and abs(m.peso_bruto) < 4503599627370496.0 then 0
             else 1 end),
    sum(case when m.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else 1 end),
    sum(case when m.tipo_mov collate binary in ('ENT', 'SAL') then 0 else 1 end)
from toneladasidx m
where m.deposito_mov is not null and m.fecha_mov is not null
and ((m.tipo_mov = 'SAL')
    or (((m.operacion_ingreso <> 'F') and (m.operacion_ingreso <> 'A') and (m.operacion_ingreso <> '0'))
        and (m.tipo_mov = 'ENT')))
group by m.deposito_mov, m.tipo_mov collate binary, substr(m.fecha_mov, 1, 6);

delete from contenedores_por_mes;
insert into contenedores_por_mes
select m.deposito_mov, m.tipo_mov collate binary, substr(m.fecha_mov, 1, 6), count(*), count(*),
    coalesce(sum(c.teus), 0),
    sum(case when m.fecha_mov glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' then 0 else 1 end),
    sum(case when m.tipo_mov collate binary in ('ENT', 'SAL') then 0 else 1 end)
from Fila_Movimiento m, Fila_Contenedor c
where m.codigo_Mov = c.codigo_Mov
and m.deposito_mov is not null and m.fecha_mov is not null
and (((m.operacion_ingreso = 'I') and (m.tipo_mov = 'ENT')) or (m.tipo_mov = 'SAL'))
group by m.deposito_mov, m.tipo_mov collate binary, substr(m.fecha_mov, 1, 6);

commit;
analyze toneladas_por_mes;
analyze contenedores_por_mes;
