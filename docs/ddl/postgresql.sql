-- A new WsXMLDorvik report database on PostgreSQL: the six tables the
-- reports read, the indexes of their statements, the read-only login the
-- service uses, and the summary of the movements before a report's range
-- that triggers keep (postgresql-summary.sql of the same folder, which
-- adds it to an existing database). Run it as the user who is to own the tables, connected
-- to the new database (one made with `createdb -E UTF8 dorvik`):
--   psql -v ON_ERROR_STOP=1 -d dorvik -f postgresql.sql
-- then give the login its password with psql's \password dorvik, which
-- sends only its hash to the server.
--
-- It is one transaction: when a statement fails, nothing of it stays. It
-- may run again (on a database that has the tables, or a second database
-- on the same server, where the login exists already): it creates what is
-- missing and gives the login its rights again, and leaves the data and the
-- login's password as they are.
--
-- Names are written without quotes, as the service writes them: PostgreSQL
-- folds them to lower case. fecha_mov holds the day as text yyyyMMdd.

begin;

-- Tables ----------------------------------------------------------------------

create table if not exists aduanas (
    codigo integer primary key,
    descripcion varchar(60)
);

create table if not exists depositos (
    codigodep integer primary key,
    codigoad integer,
    descripcion varchar(60),
    contenedores integer,
    toneladas integer,
    mostrar integer,
    portuario integer
);

create table if not exists Fila_Movimiento (
    codigo_Mov integer primary key,
    deposito_mov integer,
    fecha_mov varchar(8),
    tipo_mov varchar(3),
    operacion_ingreso varchar(2)
);

create table if not exists Fila_Contenedor (
    codigo_Mov integer,
    teus integer
);

create table if not exists toneladasidx (
    deposito_mov integer,
    fecha_mov varchar(8),
    tipo_mov varchar(3),
    operacion_ingreso varchar(2),
    bultos double precision,
    peso_bruto double precision
);

create table if not exists SaldosInicialesCalc (
    deposito_mov integer primary key,
    peso_bruto double precision,
    contenedores integer,
    teus integer
);

-- Indexes of the report statements ---------------------------------------------
-- Each holds every column its statement reads of the table, so that the
-- rows of a deposit and date range are read from the index alone.

create index if not exists toneladasidx_deposito_fecha on toneladasidx
    (deposito_mov, fecha_mov, tipo_mov, operacion_ingreso) include (bultos, peso_bruto);
create index if not exists Fila_Movimiento_deposito_fecha on Fila_Movimiento
    (deposito_mov, fecha_mov, tipo_mov, operacion_ingreso) include (codigo_Mov);
create index if not exists Fila_Contenedor_movimiento on Fila_Contenedor (codigo_Mov) include (teus);
create index if not exists depositos_aduana on depositos (codigoad);
-- After loading the data, and after large loads later on, give the planner
-- its statistics (autovacuum never analyzes the small catalogue tables):
--   vacuum analyze toneladasidx, Fila_Movimiento, Fila_Contenedor, depositos, aduanas, SaldosInicialesCalc;

-- The service's login: it may read the six tables and nothing else --------------
-- Roles belong to the server, not to a database: the login of another
-- database of the server is the same role.

do $$
begin
    if not exists (select from pg_roles where rolname = 'dorvik') then
        create role dorvik login;
    end if;
exception
    -- Made meanwhile by this file run at the same time for another database.
    when duplicate_object or unique_violation then
        null;
end
$$;
grant select on aduanas, depositos, Fila_Movimiento, Fila_Contenedor, toneladasidx, SaldosInicialesCalc
    to dorvik;
-- Its transactions are read-only unless it asks otherwise: no writes to
-- anything a mistaken grant would open. The login may still switch it off
-- for its own session (SET) or its role (ALTER ROLE ... SET): SQL cannot
-- stop that; the grants above are what holds then. Large objects need no
-- right, and lo_create and lo_from_bytea create them even in a read-only
-- transaction: only a superuser can revoke those functions (see the
-- deployment guide).
alter role dorvik set default_transaction_read_only = on;
-- No temporary tables: every role may create them in a new database (the
-- right TEMPORARY of PUBLIC). Revoked from PUBLIC, as the login's right
-- comes from there; the database's owner keeps its own. Nothing is created
-- in the schema public by others than its owner (PostgreSQL 15's default,
-- made sure of for older servers).
do $$
begin
    execute format('revoke temporary on database %I from public', current_database());
end
$$;
revoke create on schema public from public;
-- Not in this file, as it concerns the server's other databases: each
-- grants CONNECT to PUBLIC, so the login may connect to them (and create
-- temporary tables there); revoke it on each, for example
--   revoke connect on database postgres from public;
-- and let pg_hba.conf admit the login to this database alone.

-- The summary of the movements before a report's range, in this transaction.
\set wsxml_summary_inside 1
\ir postgresql-summary.sql
\unset wsxml_summary_inside

commit;
