-- The crop catalogue read by Tormelo: one row per crop.
-- tiempo is a whole number of irrigation hours; a time change may store any
-- 16-bit value, negative ones included, so the check allows that whole range.
-- imagen names one of the crop pictures compiled into the station.
CREATE TABLE cultivo (
    nombre TEXT NOT NULL,
    tiempo INTEGER NOT NULL
        CHECK (typeof(tiempo) = 'integer' AND tiempo BETWEEN -32768 AND 32767),
    imagen TEXT NOT NULL
);

-- Lookups ignore letter case; NOCASE folds ASCII letters only, so the station
-- folds the others itself.
CREATE UNIQUE INDEX tkCultivo ON cultivo (nombre COLLATE NOCASE);
