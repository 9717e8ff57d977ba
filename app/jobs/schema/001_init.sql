-- Tolvane schema v1 — ห้ามแก้ไฟล์นี้หลังปล่อย (schema ใหม่ = 002_...)
-- Clients, their monthly jobs, the source files of a job (also the OCR queue) and one document per page.

CREATE TABLE clients (
  id         INTEGER PRIMARY KEY,
  name       TEXT NOT NULL,
  tax_id     TEXT NOT NULL CHECK (length(tax_id) = 13),
  branch     TEXT NOT NULL DEFAULT '00000' CHECK (length(branch) = 5),
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  UNIQUE (tax_id, branch)
);

-- A client is never deleted, so a job has no action on its client's deletion.
CREATE TABLE jobs (
  id          INTEGER PRIMARY KEY,
  client_id   INTEGER NOT NULL REFERENCES clients(id),
  month       TEXT NOT NULL CHECK (month GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]'),
  created_at  TEXT NOT NULL DEFAULT (datetime('now')),
  exported_at TEXT,
  UNIQUE (client_id, month)
);

-- The lowest queued id is read first. The same content is held once per job, whatever its path.
CREATE TABLE files (
  id       INTEGER PRIMARY KEY,
  job_id   INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  path     TEXT NOT NULL,
  sha256   TEXT NOT NULL,
  status   TEXT NOT NULL DEFAULT 'queued'
           CHECK (status IN ('queued','processing','done','error','cancelled')),
  error    TEXT,
  pages    INTEGER,
  added_at TEXT NOT NULL DEFAULT (datetime('now')),
  UNIQUE (job_id, sha256)
);

-- Reading a page again replaces its row.
CREATE TABLE documents (
  id             INTEGER PRIMARY KEY,
  job_id         INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  file_id        INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  page_no        INTEGER NOT NULL,
  kind           TEXT NOT NULL,
  page_json      TEXT NOT NULL,
  fields_json    TEXT NOT NULL,
  edits_json     TEXT NOT NULL DEFAULT '{}',
  confirmed_json TEXT NOT NULL DEFAULT '[]',
  engine         TEXT NOT NULL,
  error          TEXT,
  UNIQUE (file_id, page_no)
);

CREATE INDEX documents_job ON documents(job_id);

PRAGMA user_version = 1;
