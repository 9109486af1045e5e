-- The client's local database: the notices this member published (s_msg) and the chat
-- messages (S_Chat). Columns an insert does not set take their defaults, so the times are
-- stamped by the database, in local time. AUTOINCREMENT keeps ids growing after deletions:
-- a larger id is always a newer row.

CREATE TABLE s_msg (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    msg_code      VARCHAR(50),
    msg_addtime   DATETIME DEFAULT (datetime('now', 'localtime')),
    msg_type      INTEGER DEFAULT 0,
    msg_content   TEXT,
    msg_adddate   DATE DEFAULT (date('now', 'localtime')),
    msg_startcity VARCHAR(50),
    msg_success   INTEGER DEFAULT 0,
    msg_del       INTEGER DEFAULT 0,
    msg_infoid    INTEGER DEFAULT 0
);

-- The primary key is the table's row id, so it needs no index of its own.
CREATE INDEX infoid ON s_msg (msg_infoid);
CREATE INDEX msg_code ON s_msg (msg_code);

CREATE TABLE S_Chat (
    ID         INTEGER PRIMARY KEY AUTOINCREMENT,
    RecvUserID INTEGER,
    SendUserID INTEGER,
    RTFContent TEXT,
    ReadSign   INTEGER DEFAULT 1,
    AddTime    DATETIME DEFAULT (datetime('now', 'localtime'))
);

-- The member's saved lanes ("线路订阅"), per login name. Words are kept blank-separated.
CREATE TABLE s_lane (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    owner       VARCHAR(50),
    name        TEXT,
    start_place VARCHAR(50),
    destination VARCHAR(50),
    msg_type    INTEGER DEFAULT 8,
    box_words   TEXT,
    words       TEXT,
    notify      INTEGER DEFAULT 1,
    position    INTEGER DEFAULT 0
);
CREATE INDEX lane_owner ON s_lane (owner);
