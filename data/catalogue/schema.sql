-- SPDX-License-Identifier: GPL-3.0-or-later
-- The crop catalogue read by Tormelo: one row per crop.
-- tiempo is a whole number of irrigation hours; a time change may store any
-- 16-bit value, negative ones included, so the check allows that whole range.
-- imagen names one of the crop pictures compiled into the station.
-- A name may not hold "#" or "@": they end a crop and a frame on the serial
-- line, so such a name would reach the console and the monitor as two crops.
CREATE TABLE cultivo (
    nombre TEXT NOT NULL CHECK (nombre NOT GLOB '*[#@]*'),
    tiempo INTEGER NOT NULL
        CHECK (typeof(tiempo) = 'integer' AND tiempo BETWEEN -32768 AND 32767),
    imagen TEXT NOT NULL,
    -- The name folded as the station compares names (every letter, not only
    -- ASCII ones), so that every lookup is one index seek. SQLite's own lower()
    -- folds ASCII only, so the station fills it: NULL until then, and set back
    -- to NULL whenever the name changes; the station folds such rows itself.
    plegado TEXT
);

-- No two crops that differ only in ASCII letter case.
CREATE UNIQUE INDEX tkCultivo ON cultivo (nombre COLLATE NOCASE);
CREATE INDEX tkPlegado ON cultivo (plegado);

-- A name changed by hand (the sqlite3 tool) loses its folded form, which the
-- station then folds again; a folded form given by hand is not trusted.
CREATE TRIGGER cultivo_plegado_nuevo AFTER INSERT ON cultivo WHEN NEW.plegado IS NOT NULL
BEGIN
    UPDATE cultivo SET plegado = NULL WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER cultivo_plegado_renombrado AFTER UPDATE OF nombre ON cultivo
    WHEN NEW.nombre IS NOT OLD.nombre
BEGIN
    UPDATE cultivo SET plegado = NULL WHERE rowid = NEW.rowid;
END;
