-- Local database of the client. Tables are added by the subsystems that own them.
PRAGMA journal_mode = WAL;
