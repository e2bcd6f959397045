-- The smallest report database: one enclosure with one deposit of both
-- reports, its stored balance (1000 tonnes, 5 boxes, 8 TEUs), an entry of
-- two containers (2 and 1 TEUs, 25000 kg, which the report shows as 25
-- tonnes) and an exit of one (1 TEU, 5000 kg) in January 2024. Plain SQL
-- that SQLite and PostgreSQL both run, on tables of the DDL in docs/ddl.
insert into aduanas values (1, 'Puerto Norte');
insert into depositos values (10, 1, 'Muelle Este', 1, 1, 1, 1);
insert into SaldosInicialesCalc values (10, 1000, 5, 8);
insert into Fila_Movimiento values (1, 10, '20240105', 'ENT', 'I'), (2, 10, '20240110', 'SAL', 'I');
insert into Fila_Contenedor values (1, 2), (1, 1), (2, 1);
insert into toneladasidx values (10, '20240105', 'ENT', 'I', 3, 25000), (10, '20240110', 'SAL', 'I', 1, 5000);
