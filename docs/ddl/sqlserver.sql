-- A new WsXMLDorvik report database on SQL Server: the six tables the
-- reports read, the indexes of their statements, the summary of the
-- movements before a report's range that triggers keep (the same as
-- sqlserver-summary.sql, which adds it to an existing database), and the
-- read-only user the service logs in as. Create the database and the server login first (in
-- master, with a password of your own):
--   CREATE DATABASE Dorvik;
--   CREATE LOGIN dorvik WITH PASSWORD = '...';
-- then run this file in the new database:
--   sqlcmd -S dbhost.example -d Dorvik -b -i sqlserver.sql
-- fecha_mov holds the day as text yyyyMMdd.
--
-- It is one transaction (xact_abort: a failed statement undoes the whole),
-- and may run again: it creates only the tables, indexes and user that are
-- missing, replaces the summary's triggers and grants again. (Not run by the tests, which have no SQL
-- Server.)

set xact_abort on;
begin transaction;

-- Tables ----------------------------------------------------------------------

if object_id(N'aduanas', N'U') is null
create table aduanas (
    codigo int not null primary key,
    descripcion varchar(60)
);

if object_id(N'depositos', N'U') is null
create table depositos (
    codigodep int not null primary key,
    codigoad int,
    descripcion varchar(60),
    contenedores int,
    toneladas int,
    mostrar int,
    portuario int
);

if object_id(N'Fila_Movimiento', N'U') is null
create table Fila_Movimiento (
    codigo_Mov int not null primary key,
    deposito_mov int,
    fecha_mov varchar(8),
    tipo_mov varchar(3),
    operacion_ingreso varchar(2)
);

if object_id(N'Fila_Contenedor', N'U') is null
create table Fila_Contenedor (
    codigo_Mov int,
    teus int
);

if object_id(N'toneladasidx', N'U') is null
create table toneladasidx (
    deposito_mov int,
    fecha_mov varchar(8),
    tipo_mov varchar(3),
    operacion_ingreso varchar(2),
    bultos float,
    peso_bruto float
);

if object_id(N'SaldosInicialesCalc', N'U') is null
create table SaldosInicialesCalc (
    deposito_mov int not null primary key,
    peso_bruto float,
    contenedores int,
    teus int
);

-- Indexes of the report statements ---------------------------------------------
-- Each holds every column its statement reads of the table, so that the
-- rows of a deposit and date range are read from the index alone.

if indexproperty(object_id(N'toneladasidx'), N'toneladasidx_deposito_fecha', 'IndexID') is null
    create index toneladasidx_deposito_fecha on toneladasidx
        (deposito_mov, fecha_mov, tipo_mov, operacion_ingreso) include (bultos, peso_bruto);
if indexproperty(object_id(N'Fila_Movimiento'), N'Fila_Movimiento_deposito_fecha', 'IndexID') is null
    create index Fila_Movimiento_deposito_fecha on Fila_Movimiento
        (deposito_mov, fecha_mov, tipo_mov, operacion_ingreso) include (codigo_Mov);
if indexproperty(object_id(N'Fila_Contenedor'), N'Fila_Contenedor_movimiento', 'IndexID') is null
    create index Fila_Contenedor_movimiento on Fila_Contenedor (codigo_Mov) include (teus);
if indexproperty(object_id(N'depositos'), N'depositos_aduana', 'IndexID') is null
    create index depositos_aduana on depositos (codigoad);

-- The summary of the movements before a report's range ------------------------
-- Kept by the triggers below in the transaction of every write; the service
-- reads its opening balances from it (sqlserver-summary.sql tells more).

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

-- The service's user: it may read the six tables and the summary, nothing else

if user_id(N'dorvik') is null
    create user dorvik for login dorvik;
grant select on aduanas to dorvik;
grant select on depositos to dorvik;
grant select on Fila_Movimiento to dorvik;
grant select on Fila_Contenedor to dorvik;
grant select on toneladasidx to dorvik;
grant select on SaldosInicialesCalc to dorvik;
grant select on toneladas_por_mes to dorvik;
grant select on contenedores_por_mes to dorvik;

commit;
