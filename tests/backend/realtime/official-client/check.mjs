// Checks the local backend's realtime against the official JavaScript
// client in its default protocol (serialiser vsn 2.0.0). Not part of the
// suite (it needs npm): see README.md beside this file.
//   node check.mjs <server url> <service role key> <psql connection string>
import { RealtimeClient } from '@supabase/realtime-js'
import WebSocket from 'ws'
import { execFileSync } from 'node:child_process'

const [url, key, conninfo] = process.argv.slice(2)
const sql = (text) => execFileSync('psql', ['-q', '-X', '-d', conninfo, '-c', text])
const client = new RealtimeClient(url.replace(/^http/, 'ws') + '/realtime/v1', {
  params: { apikey: key },
  transport: WebSocket,
})
client.setAuth(key)
const seen = []
const channel = client.channel('official-client-check')
channel.on('postgres_changes', { event: '*', schema: 'public', table: 'posts' }, (change) => {
  seen.push(change.eventType)
  console.log('received', change.eventType, JSON.stringify(change.new), JSON.stringify(change.old))
})
const subscribed = new Promise((resolve, reject) => {
  channel.subscribe((status, error) => {
    console.log('status', status, error ? error.message : '')
    if (status === 'SUBSCRIBED') resolve()
    if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(new Error(status))
  })
})
const waitFor = async (count) => {
  for (let i = 0; i < 100 && seen.length < count; ++i) await new Promise((r) => setTimeout(r, 100))
}
await subscribed
await new Promise((r) => setTimeout(r, 500)) // the database side of the join
const id = '33333333-3333-4333-8333-333333333333'
sql(`insert into auth.users (id, email, encrypted_password) values ('${id}', 'official@example.org', 'x') on conflict do nothing;
     insert into public.profiles (id, full_name) values ('${id}', 'Official') on conflict do nothing;
     insert into public.posts (post_id, user_id, caption) values ('${id}', '${id}', 'from the official client check')`)
await waitFor(1)
sql(`update public.posts set caption = 'edited' where post_id = '${id}'`)
await waitFor(2)
sql(`delete from public.posts where post_id = '${id}'`)
await waitFor(3)
console.log('events', seen.join(' '))
await client.removeAllChannels()
client.disconnect()
process.exit(seen.join(' ') === 'INSERT UPDATE DELETE' ? 0 : 1)
