// What the scripts that drive the installed or cross-built program share:
// waiting, asking whether the port answers, and posting to the API.
export const base = 'http://127.0.0.1:47828';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls check until it gives a truthy value, which it answers; throws once
// ms have passed.
export async function until(what, check, ms = 120_000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// Whether the program answers its page.
export async function portAnswers() {
  try {
    return (await fetch(base + '/')).ok;
  } catch {
    return false;
  }
}

// A guarded API request with a JSON body; its status and text.
export async function post(token, route, body) {
  const res = await fetch(base + route, {
    method: 'POST',
    headers: { 'X-Token': token, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  return { status: res.status, text: await res.text() };
}
