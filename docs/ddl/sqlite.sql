-- A new WsXMLDorvik report database in an SQLite file: the six tables the
-- reports read, the indexes of their statements, and the summary of the
-- movements before a report's range that triggers keep (the same as
-- sqlite-summary.sql, which adds it to an existing database).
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

-- The summary of the movements before a report's range ------------------------
-- Kept by the triggers below in the transaction of every write; the service
-- reads its opening balances from it (sqlite-summary.sql tells more).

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
analyze;
