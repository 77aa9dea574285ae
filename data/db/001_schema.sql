-- Local database of the client (DATA.MDB): the first schema script. A later change adds a
-- script with the next number; never edit a script a released file may already hold.
--
-- Conventions:
--   id       local key, numbered by the database (never reused), readable after an insert
--   R_ID     the record's id on the portal, 0 until the portal stored it
--   numbers  declared NUMERIC or INTEGER; text that reads as a number is stored as that number,
--            any other text is refused by a CHECK on its stored type
--   dates    ISO text: 'yyyy-MM-dd' for dates, 'yyyy-MM-dd HH:mm:ss' for date and time
--   flags    INTEGER 0 or 1

-- Member accounts used on this computer (login, registration).
-- user_pass holds a salted one-way hash (libsodium's crypto_pwhash_str form, up to 128
-- characters) or, from earlier stores, a plain value that the login replaces by its hash.
CREATE TABLE QYXX (
    id        INTEGER PRIMARY KEY AUTOINCREMENT,
    R_ID      INTEGER NOT NULL DEFAULT 0 CHECK (typeof(R_ID) = 'integer'),
    user_no   TEXT,
    user_name TEXT,
    user_pass TEXT CHECK (user_pass IS NULL OR length(user_pass) <= 255)
);
CREATE INDEX QYXX_user_no ON QYXX (user_no);
CREATE INDEX QYXX_R_ID ON QYXX (R_ID);

-- Local goods catalogue; also the local copy of the member's portal goods (found by R_ID).
CREATE TABLE XIMU (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,
    R_ID    INTEGER NOT NULL DEFAULT 0 CHECK (typeof(R_ID) = 'integer'),
    QIYE_ID INTEGER DEFAULT 0 CHECK (typeof(QIYE_ID) IN ('integer', 'null')),
    qiye    TEXT,
    XIMU_NO TEXT,
    XIMU    TEXT,
    JIGEX   NUMERIC DEFAULT 0 CHECK (typeof(JIGEX) IN ('integer', 'real', 'null')),
    ZHKO    TEXT,
    GESH    NUMERIC DEFAULT 0 CHECK (typeof(GESH) IN ('integer', 'real', 'null')),
    LEBI_ID INTEGER DEFAULT 0 CHECK (typeof(LEBI_ID) IN ('integer', 'null')),
    LEBI    TEXT,
    CHYE_ID INTEGER DEFAULT 0 CHECK (typeof(CHYE_ID) IN ('integer', 'null')),
    CHYE    TEXT,
    SHXI    TEXT,
    JISH    TEXT,
    NOTH    INTEGER NOT NULL DEFAULT 0 CHECK (NOTH IN (0, 1))
);
CREATE INDEX XIMU_QIYE_ID ON XIMU (QIYE_ID);
CREATE INDEX XIMU_R_ID ON XIMU (R_ID);

-- Local services catalogue; also the local copy of the member's portal services.
CREATE TABLE FUWU (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,
    R_ID    INTEGER NOT NULL DEFAULT 0 CHECK (typeof(R_ID) = 'integer'),
    QIYE_ID INTEGER DEFAULT 0 CHECK (typeof(QIYE_ID) IN ('integer', 'null')),
    qiye    TEXT,
    XIMU_NO TEXT,
    XIMU    TEXT,
    JIGEX   NUMERIC DEFAULT 0 CHECK (typeof(JIGEX) IN ('integer', 'real', 'null')),
    ZHKO    TEXT,
    JISH    TEXT,
    SHXI    TEXT,
    NOTH    INTEGER NOT NULL DEFAULT 0 CHECK (NOTH IN (0, 1))
);
CREATE INDEX FUWU_QIYE_ID ON FUWU (QIYE_ID);
CREATE INDEX FUWU_R_ID ON FUWU (R_ID);

-- Every message sent or received; dtime is filled with the local time when a writer leaves it out.
CREATE TABLE XIXI (
    id       INTEGER PRIMARY KEY AUTOINCREMENT,
    QYXX_ID  INTEGER DEFAULT 0 CHECK (typeof(QYXX_ID) IN ('integer', 'null')),
    QYXX     TEXT,
    USER_ID  INTEGER DEFAULT 0 CHECK (typeof(USER_ID) IN ('integer', 'null')),
    USERNAME TEXT,
    dtime    TEXT DEFAULT (datetime('now', 'localtime'))
             CHECK (dtime IS NULL OR dtime IS datetime(dtime)),
    content  TEXT
);
CREATE INDEX XIXI_QYXX_ID ON XIXI (QYXX_ID);
CREATE INDEX XIXI_USER_ID ON XIXI (USER_ID);
CREATE INDEX XIXI_dtime ON XIXI (dtime);

-- Local copy of business order headers, one row per portal order (R_ID).
CREATE TABLE GOHU (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,
    R_ID    INTEGER NOT NULL DEFAULT 0 CHECK (typeof(R_ID) = 'integer'),
    gosh_id INTEGER DEFAULT 0 CHECK (typeof(gosh_id) IN ('integer', 'null')),
    gosh    TEXT,
    kehu_id INTEGER DEFAULT 0 CHECK (typeof(kehu_id) IN ('integer', 'null')),
    kehu    TEXT,
    GOHU_NO TEXT,
    GHRQ    TEXT CHECK (GHRQ IS NULL OR GHRQ IS date(GHRQ)),
    FHRQ    TEXT CHECK (FHRQ IS NULL OR FHRQ IS date(FHRQ)),
    JHHS    INTEGER DEFAULT 0 CHECK (typeof(JHHS) IN ('integer', 'null')),
    XSHS    INTEGER DEFAULT 0 CHECK (typeof(XSHS) IN ('integer', 'null')),
    SH      INTEGER DEFAULT 0 CHECK (typeof(SH) IN ('integer', 'null')),
    FH      INTEGER DEFAULT 0 CHECK (typeof(FH) IN ('integer', 'null')),
    FHFS    TEXT,
    SHLI    NUMERIC DEFAULT 0 CHECK (typeof(SHLI) IN ('integer', 'real', 'null')),
    JINE    NUMERIC DEFAULT 0 CHECK (typeof(JINE) IN ('integer', 'real', 'null')),
    ZHKO    NUMERIC DEFAULT 0 CHECK (typeof(ZHKO) IN ('integer', 'real', 'null')),
    YNSH    NUMERIC DEFAULT 0 CHECK (typeof(YNSH) IN ('integer', 'real', 'null')),
    HEJI    NUMERIC DEFAULT 0 CHECK (typeof(HEJI) IN ('integer', 'real', 'null')),
    SHER    NUMERIC DEFAULT 0 CHECK (typeof(SHER) IN ('integer', 'real', 'null')),
    FEYO    NUMERIC DEFAULT 0 CHECK (typeof(FEYO) IN ('integer', 'real', 'null'))
);
CREATE INDEX GOHU_R_ID ON GOHU (R_ID);
CREATE INDEX GOHU_kehu_id ON GOHU (kehu_id);
CREATE INDEX GOHU_gosh_id ON GOHU (gosh_id);

-- Local copy of order lines, one row per goods of an order (R_ID = portal ORDER id, XIMU_ID);
-- GOHU_ID is the local GOHU.id of the order. DAWE is read by the statistics only.
CREATE TABLE GOKU (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,
    R_ID    INTEGER NOT NULL DEFAULT 0 CHECK (typeof(R_ID) = 'integer'),
    GOHU_ID INTEGER DEFAULT 0 CHECK (typeof(GOHU_ID) IN ('integer', 'null')),
    XIMU    TEXT,
    XIMU_BH TEXT,
    SHLI    NUMERIC DEFAULT 0 CHECK (typeof(SHLI) IN ('integer', 'real', 'null')),
    JIGE    NUMERIC DEFAULT 0 CHECK (typeof(JIGE) IN ('integer', 'real', 'null')),
    JINE    NUMERIC DEFAULT 0 CHECK (typeof(JINE) IN ('integer', 'real', 'null')),
    ZHKO    NUMERIC DEFAULT 0 CHECK (typeof(ZHKO) IN ('integer', 'real', 'null')),
    YNSH    NUMERIC DEFAULT 0 CHECK (typeof(YNSH) IN ('integer', 'real', 'null')),
    BAXI    NUMERIC DEFAULT 0 CHECK (typeof(BAXI) IN ('integer', 'real', 'null')),
    LING    NUMERIC DEFAULT 0 CHECK (typeof(LING) IN ('integer', 'real', 'null')),
    XIMU_ID INTEGER DEFAULT 0 CHECK (typeof(XIMU_ID) IN ('integer', 'null')),
    GESH    NUMERIC DEFAULT 0 CHECK (typeof(GESH) IN ('integer', 'real', 'null')),
    XIMU_NO TEXT,
    LEBI    TEXT,
    DAWE    TEXT
);
CREATE INDEX GOKU_R_ID_XIMU_ID ON GOKU (R_ID, XIMU_ID);
CREATE INDEX GOKU_GOHU_ID ON GOKU (GOHU_ID);

-- Saved queries of the order statistics.
-- The partners of the local orders: supplier and customer of every header.
CREATE VIEW vgskh AS
    SELECT GOHU.gosh_id AS gosh_id, GOHU.gosh AS gosh, GOHU.kehu_id AS kehu_id,
           GOHU.kehu AS kehu
    FROM GOHU;

-- The categories of ordered goods with the customer and supplier of their orders.
CREATE VIEW vLEBI AS
    SELECT GOKU.LEBI AS lebi, GOHU.kehu_id AS KEHU_ID, GOHU.gosh_id AS GOSH_ID
    FROM GOHU JOIN GOKU ON GOHU.id = GOKU.GOHU_ID;

-- The ordered goods names and categories with the customer and supplier of their orders.
CREATE VIEW vXIMU AS
    SELECT GOKU.XIMU AS ximu, GOHU.kehu_id AS kehu_id, GOHU.gosh_id AS gosh_id,
           GOKU.LEBI AS lebi
    FROM GOHU JOIN GOKU ON GOHU.id = GOKU.GOHU_ID;
