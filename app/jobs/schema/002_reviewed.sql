-- Tolvane schema v2 — ห้ามแก้ไฟล์นี้หลังปล่อย (schema ใหม่ = 003_...)
-- reviewed: the codes of the yellow flags the user has looked at, as a JSON array; NULL means not yet
-- reviewed. The mark counts only while every current yellow flag of the page is in the list (a new
-- yellow flag makes the page not reviewed again). Editing a value or reading the page again sets it
-- back to NULL. No default: every document that existed before is not reviewed.

ALTER TABLE documents ADD COLUMN reviewed TEXT;

PRAGMA user_version = 2;
