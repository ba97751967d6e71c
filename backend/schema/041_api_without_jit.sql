-- The API's reads are short statements, yet a long list with embedded rows
-- (each row's author and course looked up by key, as in the forum's list of
-- every post) is planned above the cost where PostgreSQL compiles the query
-- with JIT, and the compiling then takes longer than it saves (about half a
-- second of 2 seconds for 20,000 posts). The role the server logs in as runs
-- without JIT; its sessions opened from now on take the setting.
alter role authenticator set jit = off;
