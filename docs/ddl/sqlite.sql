-- A new WsXMLDorvik report database in an SQLite file: the six tables the
-- reports read and the indexes of their statements.
--   sqlite3 /var/lib/wsxmldorvik/dorvik.db < sqlite.sql
-- SQLite has no logins: the service only reads the file, and the file's
-- owner and mode (root:www-data, 0640) keep the web server from writing it.
-- fecha_mov holds the day as text yyyyMMdd.

-- Tables ----------------------------------------------------------------------

create table aduanas (
    codigo integer primary key,
    descripcion varchar(60)
);

create table depositos (
    codigodep integer primary key,
    codigoad integer,
    descripcion varchar(60),
    contenedores integer,
    toneladas integer,
    mostrar integer,
    portuario integer
);

create table Fila_Movimiento (
    codigo_Mov integer primary key,
    deposito_mov integer,
    fecha_mov varchar(8),
    tipo_mov varchar(3),
    operacion_ingreso varchar(2)
);

create table Fila_Contenedor (
    codigo_Mov integer,
    teus integer
);

create table toneladasidx (
    deposito_mov integer,
    fecha_mov varchar(8),
    tipo_mov varchar(3),
    operacion_ingreso varchar(2),
    bultos double precision,
    peso_bruto double precision
);

create table SaldosInicialesCalc (
    deposito_mov integer primary key,
    peso_bruto double precision,
    contenedores integer,
    teus integer
);

-- Indexes of the report statements ---------------------------------------------
-- Each holds every column its statement reads of the table, so that the
-- rows of a deposit and date range are read from the index alone. SQLite
-- has no INCLUDE: the read columns are trailing key columns. codigo_Mov of
-- Fila_Movimiento is its rowid, which every index of the table holds.

create index toneladasidx_deposito_fecha on toneladasidx
    (deposito_mov, fecha_mov, tipo_mov, operacion_ingreso, bultos, peso_bruto);
create index Fila_Movimiento_deposito_fecha on Fila_Movimiento
    (deposito_mov, fecha_mov, tipo_mov, operacion_ingreso);
create index Fila_Contenedor_movimiento on Fila_Contenedor (codigo_Mov, teus);
create index depositos_aduana on depositos (codigoad);
analyze;
