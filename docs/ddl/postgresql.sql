-- A new WsXMLDorvik report database on PostgreSQL: the six tables the
-- reports read, the indexes of their statements, and the read-only login
-- the service uses. Run it as the user who is to own the tables, connected
-- to the new database (one made with `createdb -E UTF8 dorvik`):
--   psql -v ON_ERROR_STOP=1 -d dorvik -f postgresql.sql
-- then give the login its password with psql's \password dorvik, which
-- sends only its hash to the server.
--
-- Names are written without quotes, as the service writes them: PostgreSQL
-- folds them to lower case. fecha_mov holds the day as text yyyyMMdd.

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
-- rows of a deposit and date range are read from the index alone.

create index toneladasidx_deposito_fecha on toneladasidx
    (deposito_mov, fecha_mov, tipo_mov, operacion_ingreso) include (bultos, peso_bruto);
create index Fila_Movimiento_deposito_fecha on Fila_Movimiento
    (deposito_mov, fecha_mov, tipo_mov, operacion_ingreso) include (codigo_Mov);
create index Fila_Contenedor_movimiento on Fila_Contenedor (codigo_Mov) include (teus);
create index depositos_aduana on depositos (codigoad);
-- After loading the data, and after large loads later on, give the planner
-- its statistics (autovacuum never analyzes the small catalogue tables):
--   vacuum analyze toneladasidx, Fila_Movimiento, Fila_Contenedor, depositos, aduanas, SaldosInicialesCalc;

-- The service's login: it may read the six tables and nothing else --------------

create role dorvik login;
grant select on aduanas, depositos, Fila_Movimiento, Fila_Contenedor, toneladasidx, SaldosInicialesCalc
    to dorvik;
