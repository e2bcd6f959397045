-- The summary of the movements before a report's range, for an existing
-- WsXMLDorvik report database on SQL Server (sqlserver.sql makes new
-- databases with it): two tables of the movements summed per deposit, type
-- and month, kept by triggers on the movement tables in the transaction of
-- every write, and filled here from the rows already there:
--   sqlcmd -S dbhost.example -d Dorvik -b -i sqlserver-summary.sql
-- It is one transaction and may run again: it makes what is missing,
-- replaces the triggers and fills the summary anew. The service's user only
-- reads the summary. TRUNCATE TABLE fires no trigger: after truncating a
-- movement table, run this file again. (Not run by the tests, which have no
-- SQL Server.)
--
-- A row counts what the report's opening balance counts (the kinds of entry
-- and exit of each report, under the columns' own collation, which may
-- ignore case), keyed by the exact text of the type and the first six
-- characters of the date (a binary collation), with the counts that tell
-- where a month's sums are not those of the report's statement:
-- fraccionarios (weights that are not whole numbers, or of 2^52 or more;
-- their weights are left out of peso and magnitud), malformadas (dates that
-- are not eight digits) and otros_tipos (types that are "ENT" or "SAL" only
-- without regard to case). Rows without a deposit or a date count in no
-- report and are left out. The triggers run once per statement.

set xact_abort on;
begin transaction;

if object_id(N'toneladas_por_mes', N'U') is null
create table toneladas_por_mes (
    deposito_mov int not null,
    tipo_mov varchar(3) collate Latin1_General_BIN2 not null,
    mes varchar(6) collate Latin1_General_BIN2 not null,
    filas bigint not null,
    bultos float not null,
    peso float not null,
    magnitud float not null,
    fraccionarios bigint not null,
    malformadas bigint not null,
    otros_tipos bigint not null,
    primary key (deposito_mov, tipo_mov, mes)
);

if object_id(N'contenedores_por_mes', N'U') is null
create table contenedores_por_mes (
    deposito_mov int not null,
    tipo_mov varchar(3) collate Latin1_General_BIN2 not null,
    mes varchar(6) collate Latin1_General_BIN2 not null,
    filas bigint not null,
    boxes bigint not null,
    teus bigint not null,
    malformadas bigint not null,
    otros_tipos bigint not null,
    primary key (deposito_mov, tipo_mov, mes)
);

-- The triggers: the rows a statement wrote add themselves (inserted, signo
-- 1) and take themselves away (deleted, signo -1).
exec(N'create or alter trigger toneladas_por_mes_cuenta on toneladasidx after insert, update, delete as
begin
    set nocount on;
    merge toneladas_por_mes with (holdlock) as t
    using (
        select m.deposito_mov, m.tipo_mov collate Latin1_General_BIN2 as tipo_mov,
            substring(m.fecha_mov, 1, 6) collate Latin1_General_BIN2 as mes,
            sum(m.signo) as filas,
            sum(m.signo * isnull(m.bultos, 0)) as bultos,
            sum(case when m.peso_bruto = round(m.peso_bruto, 0) and abs(m.peso_bruto) < 4503599627370496
                     then m.signo * m.peso_bruto else 0 end) as peso,
            sum(case when m.peso_bruto = round(m.peso_bruto, 0) and abs(m.peso_bruto) < 4503599627370496
                     then m.signo * abs(m.peso_bruto) else 0 end) as magnitud,
            sum(case when m.peso_bruto is null then 0
                     when m.peso_bruto = round(m.peso_bruto, 0) and abs(m.peso_bruto) < 4503599627370496 then 0
                     else m.signo end) as fraccionarios,
            sum(case when m.fecha_mov like ''[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]''
                          and datalength(m.fecha_mov) = 8 then 0 else m.signo end) as malformadas,
            sum(case when m.tipo_mov collate Latin1_General_BIN2 in (''ENT'', ''SAL'') then 0
                     else m.signo end) as otros_tipos
        from (select *, 1 as signo from inserted union all select *, -1 as signo from deleted) m
        where m.deposito_mov is not null and m.fecha_mov is not null
        and ((m.tipo_mov = ''SAL'')
            or (((m.operacion_ingreso <> ''F'') and (m.operacion_ingreso <> ''A'') and (m.operacion_ingreso <> ''0''))
                and (m.tipo_mov = ''ENT'')))
        group by m.deposito_mov, m.tipo_mov collate Latin1_General_BIN2,
            substring(m.fecha_mov, 1, 6) collate Latin1_General_BIN2
    ) as s
    on t.deposito_mov = s.deposito_mov and t.tipo_mov = s.tipo_mov and t.mes = s.mes
    when matched then update set filas = t.filas + s.filas, bultos = t.bultos + s.bultos, peso = t.peso + s.peso,
        magnitud = t.magnitud + s.magnitud, fraccionarios = t.fraccionarios + s.fraccionarios,
        malformadas = t.malformadas + s.malformadas, otros_tipos = t.otros_tipos + s.otros_tipos
    when not matched then insert values (s.deposito_mov, s.tipo_mov, s.mes, s.filas, s.bultos, s.peso, s.magnitud,
        s.fraccionarios, s.malformadas, s.otros_tipos);
end');

-- The containers of the movements a statement wrote, and the movements of
-- the containers it wrote: one box per container row, with its TEUs.
exec(N'create or alter trigger contenedores_por_mes_movimientos on Fila_Movimiento after insert, update, delete as
begin
    set nocount on;
    merge contenedores_por_mes with (holdlock) as t
    using (
        select m.deposito_mov, m.tipo_mov collate Latin1_General_BIN2 as tipo_mov,
            substring(m.fecha_mov, 1, 6) collate Latin1_General_BIN2 as mes,
            sum(m.signo) as filas, sum(m.signo) as boxes, sum(m.signo * cast(isnull(c.teus, 0) as bigint)) as teus,
            sum(case when m.fecha_mov like ''[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]''
                          and datalength(m.fecha_mov) = 8 then 0 else m.signo end) as malformadas,
            sum(case when m.tipo_mov collate Latin1_General_BIN2 in (''ENT'', ''SAL'') then 0
                     else m.signo end) as otros_tipos
        from (select *, 1 as signo from inserted union all select *, -1 as signo from deleted) m
        join Fila_Contenedor c on c.codigo_Mov = m.codigo_Mov
        where m.deposito_mov is not null and m.fecha_mov is not null
        and (((m.operacion_ingreso = ''I'') and (m.tipo_mov = ''ENT'')) or (m.tipo_mov = ''SAL''))
        group by m.deposito_mov, m.tipo_mov collate Latin1_General_BIN2,
            substring(m.fecha_mov, 1, 6) collate Latin1_General_BIN2
    ) as s
    on t.deposito_mov = s.deposito_mov and t.tipo_mov = s.tipo_mov and t.mes = s.mes
    when matched then update set filas = t.filas + s.filas, boxes = t.boxes + s.boxes, teus = t.teus + s.teus,
        malformadas = t.malformadas + s.malformadas, otros_tipos = t.otros_tipos + s.otros_tipos
    when not matched then insert values (s.deposito_mov, s.tipo_mov, s.mes, s.filas, s.boxes, s.teus,
        s.malformadas, s.otros_tipos);
end');

exec(N'create or alter trigger contenedores_por_mes_contenedores on Fila_Contenedor after insert, update, delete as
begin
    set nocount on;
    merge contenedores_por_mes with (holdlock) as t
    using (
        select m.deposito_mov, m.tipo_mov collate Latin1_General_BIN2 as tipo_mov,
            substring(m.fecha_mov, 1, 6) collate Latin1_General_BIN2 as mes,
            sum(c.signo) as filas, sum(c.signo) as boxes, sum(c.signo * cast(isnull(c.teus, 0) as bigint)) as teus,
            sum(case when m.fecha_mov like ''[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]''
                          and datalength(m.fecha_mov) = 8 then 0 else c.signo end) as malformadas,
            sum(case when m.tipo_mov collate Latin1_General_BIN2 in (''ENT'', ''SAL'') then 0
                     else c.signo end) as otros_tipos
        from Fila_Movimiento m
        join (select *, 1 as signo from inserted union all select *, -1 as signo from deleted) c
            on c.codigo_Mov = m.codigo_Mov
        where m.deposito_mov is not null and m.fecha_mov is not null
        and (((m.operacion_ingreso = ''I'') and (m.tipo_mov = ''ENT'')) or (m.tipo_mov = ''SAL''))
        group by m.deposito_mov, m.tipo_mov collate Latin1_General_BIN2,
            substring(m.fecha_mov, 1, 6) collate Latin1_General_BIN2
    ) as s
    on t.deposito_mov = s.deposito_mov and t.tipo_mov = s.tipo_mov and t.mes = s.mes
    when matched then update set filas = t.filas + s.filas, boxes = t.boxes + s.boxes, teus = t.teus + s.teus,
        malformadas = t.malformadas + s.malformadas, otros_tipos = t.otros_tipos + s.otros_tipos
    when not matched then insert values (s.deposito_mov, s.tipo_mov, s.mes, s.filas, s.boxes, s.teus,
        s.malformadas, s.otros_tipos);
end');

-- The rows already there, with the writers of the movement tables kept
-- waiting until the end of the transaction.
select top (0) 1 from toneladasidx with (tablockx, holdlock);
select top (0) 1 from Fila_Movimiento with (tablockx, holdlock);
select top (0) 1 from Fila_Contenedor with (tablockx, holdlock);
delete from toneladas_por_mes;
insert into toneladas_por_mes
select m.deposito_mov, m.tipo_mov collate Latin1_General_BIN2, substring(m.fecha_mov, 1, 6) collate Latin1_General_BIN2,
    count(*), isnull(sum(m.bultos), 0),
    isnull(sum(case when m.peso_bruto = round(m.peso_bruto, 0) and abs(m.peso_bruto) < 4503599627370496
                    then m.peso_bruto else 0 end), 0),
    isnull(sum(case when m.peso_bruto = round(m.peso_bruto, 0) and abs(m.peso_bruto) < 4503599627370496
                    then abs(m.peso_bruto) else 0 end), 0),
    sum(case when m.peso_bruto is null then 0
             when m.peso_bruto = round(m.peso_bruto, 0) and abs(m.peso_bruto) < 4503599627370496 then 0
             else 1 end),
    sum(case when m.fecha_mov like '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' and datalength(m.fecha_mov) = 8
             then 0 else 1 end),
    sum(case when m.tipo_mov collate Latin1_General_BIN2 in ('ENT', 'SAL') then 0 else 1 end)
from toneladasidx m
where m.deposito_mov is not null and m.fecha_mov is not null
and ((m.tipo_mov = 'SAL')
    or (((m.operacion_ingreso <> 'F') and (m.operacion_ingreso <> 'A') and (m.operacion_ingreso <> '0'))
        and (m.tipo_mov = 'ENT')))
group by m.deposito_mov, m.tipo_mov collate Latin1_General_BIN2, substring(m.fecha_mov, 1, 6) collate Latin1_General_BIN2;

delete from contenedores_por_mes;
insert into contenedores_por_mes
select m.deposito_mov, m.tipo_mov collate Latin1_General_BIN2, substring(m.fecha_mov, 1, 6) collate Latin1_General_BIN2,
    count(*), count(*), isnull(sum(cast(c.teus as bigint)), 0),
    sum(case when m.fecha_mov like '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' and datalength(m.fecha_mov) = 8
             then 0 else 1 end),
    sum(case when m.tipo_mov collate Latin1_General_BIN2 in ('ENT', 'SAL') then 0 else 1 end)
from Fila_Movimiento m join Fila_Contenedor c on c.codigo_Mov = m.codigo_Mov
where m.deposito_mov is not null and m.fecha_mov is not null
and (((m.operacion_ingreso = 'I') and (m.tipo_mov = 'ENT')) or (m.tipo_mov = 'SAL'))
group by m.deposito_mov, m.tipo_mov collate Latin1_General_BIN2, substring(m.fecha_mov, 1, 6) collate Latin1_General_BIN2;

if user_id(N'dorvik') is not null
begin
    grant select on toneladas_por_mes to dorvik;
    grant select on contenedores_por_mes to dorvik;
end

commit;
