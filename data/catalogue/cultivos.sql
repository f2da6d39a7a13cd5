-- SPDX-License-Identifier: GPL-3.0-or-later
-- The crops shipped with the station: nombre, tiempo (hours), imagen (picture key).
-- The eight crops of the fixed list come first, with their lower-case keys.
INSERT INTO cultivo (nombre, tiempo, imagen) VALUES
    ('MANZANA', 6, 'manzana'),
    ('NARANJA', 5, 'naranja'),
    ('UVA', 4, 'uva'),
    ('FRESA', 3, 'fresa'),
    ('PIÑA', 8, 'piña'),
    ('DURAZNO', 5, 'durazno'),
    ('LIMON', 4, 'limon'),
    ('CAFE', 7, 'cafe'),
    ('CHILE ROJO', 3, 'CHILE ROJO'),
    ('CEBOLLA', 2, 'CEBOLLA'),
    ('CHILE VERDE', 3, 'CHILE VERDE'),
    ('GUAYABA', 6, 'GUAYABA'),
    ('LECHUGA', 2, 'LECHUGA'),
    ('MELON', 4, 'MELON'),
    ('PERA', 5, 'PERA'),
    ('PLATANO', 9, 'PLATANO'),
    ('TRIGO', 10, 'TRIGO');
