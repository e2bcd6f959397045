-- A new WsXMLDorvik report database on SQL Server: the six tables the
-- reports read, the indexes of their statements, and the read-only user the
-- service logs in as. Create the database and the server login first (in
-- master, with a password of your own):
--   CREATE DATABASE Dorvik;
--   CREATE LOGIN dorvik WITH PASSWORD = '...';
-- then run this file in the new database:
--   sqlcmd -S dbhost.example -d Dorvik -b -i sqlserver.sql
-- fecha_mov holds the day as text yyyyMMdd.

-- Tables ----------------------------------------------------------------------

create table aduanas (
    codigo int not null primary key,
    descripcion varchar(60)
);

create table depositos (
    codigodep int not null primary key,
    codigoad int,
    descripcion varchar(60),
    contenedores int,
    toneladas int,
    mostrar int,
    portuario int
);

create table Fila_Movimiento (
    codigo_Mov int not null primary key,
    deposito_mov int,
    fecha_mov varchar(8),
    tipo_mov varchar(3),
    operacion_ingreso varchar(2)
);

create table Fila_Contenedor (
    codigo_Mov int,
    teus int
);

create table toneladasidx (
    deposito_mov int,
    fecha_mov varchar(8),
    tipo_mov varchar(3),
    operacion_ingreso varchar(2),
    bultos float,
    peso_bruto float
);

create table SaldosInicialesCalc (
    deposito_mov int not null primary key,
    peso_bruto float,
    contenedores int,
    teus int
);

-- Indexes of the report statements ---------------------------------------------
-- Each holds every column its statement reads of the table, so that the
-- rows of a deposit and date range are read from the index alone.

create index toneladasidx_deposito_fecha on toneladasidx
    (deposito_mov, fecha_mov, tipo_mov, operacion_ingreso) include (bultos, peso_bruto);
create index Fila_Movimiento_deposito_fecha on Fila_Movimiento
    (deposito_mov, fecha_mov, tipo_mov, operacion_ingreso) include (codigo_Mov);
create index Fila_Contenedor_movimiento on Fila_Contenedor (codigo_Mov) include (teus);
create index depositos_aduana on depositos (codigoad);

-- The service's user: it may read the six tables and nothing else ---------------

create user dorvik for login dorvik;
grant select on aduanas to dorvik;
grant select on depositos to dorvik;
grant select on Fila_Movimiento to dorvik;
grant select on Fila_Contenedor to dorvik;
grant select on toneladasidx to dorvik;
grant select on SaldosInicialesCalc to dorvik;
