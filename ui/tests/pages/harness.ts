import { createServer, type Server } from 'node:http'
import { mkdtempSync, readFileSync, rmSync, existsSync, mkdirSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { extname, join, normalize, resolve } from 'node:path'
import { chromium, type BrowserContext, type Page } from 'playwright-core'
import { afterAll, afterEach, beforeAll, expect } from 'vitest'
import { scriptHashes, servePage, WEB_SERVICE_ORIGIN } from './policy'

export const DIST = resolve(process.env.SAYLOOM_UI_DIST ?? join(__dirname, '../../dist'))
export const ARTIFACTS = process.env.SAYLOOM_TEST_ARTIFACTS
  ? join(process.env.SAYLOOM_TEST_ARTIFACTS, 'pages')
  : join(__dirname, '../../../test-artifacts/pages')

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
}

export interface PageServer {
  url: string
  close(): Promise<void>
}

// Serves the built pages as the shell does, each HTML page with its content-security policy.
export async function startServer(dist: string = DIST): Promise<PageServer> {
  if (!existsSync(join(dist, 'index.html'))) throw new Error(`no built pages in ${dist}`)
  const hashes = scriptHashes(dist)
  const server: Server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname))
    const file = join(dist, path)
    if (!file.startsWith(dist) || !existsSync(file) || path.endsWith('/')) {
      res.writeHead(404).end()
      return
    }
    const type = TYPES[extname(file)] ?? 'application/octet-stream'
    if (type.startsWith('text/html')) {
      const { html, policy } = servePage(readFileSync(file, 'utf8'), hashes)
      res.writeHead(200, { 'Content-Type': type, 'Content-Security-Policy': policy, 'Cache-Control': 'no-store' })
      res.end(html)
      return
    }
    res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' }).end(readFileSync(file))
  })
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r))
  const address = server.address()
  const port = typeof address === 'object' && address ? address.port : 0
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((r) => server.close(() => r())),
  }
}

export interface Browser {
  context: BrowserContext
  close(): Promise<void>
}

// A locale, when given, is the language the pages read as the system's.
export async function startBrowser(opts: { locale?: string } = {}): Promise<Browser> {
  const userDataDir = mkdtempSync(join(tmpdir(), 'sayloom-chromium-'))
  const context = await chromium.launchPersistentContext(userDataDir, {
    ...(opts.locale ? { locale: opts.locale } : {}),
    executablePath: process.env.SAYLOOM_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    viewport: { width: 900, height: 780 },
  })
  return {
    context,
    close: async () => {
      await context.close()
      rmSync(userDataDir, { recursive: true, force: true })
    },
  }
}

// What a mocked command answers: a value, an error text, or an answer the test releases later.
export type Answer = { value: unknown } | { error: string } | { deferred: true }

export interface BridgeCall {
  name: string
  args: Record<string, unknown>
  frame: number
}

// The stand-in for the shell's user script: records every call, answers from a table,
// delivers events the test emits, and notes any policy violation.
function installMockBridge(answers: Record<string, Answer>) {
  const w = window as unknown as Record<string, unknown>
  const calls: BridgeCall[] = []
  const listeners = new Map<string, Set<(e: unknown) => void>>()
  const pending = new Map<string, Array<(a: Answer) => void>>()
  const violations: string[] = []
  const audioContexts: number[] = []
  let frame = 0
  let eventId = 0
  const tick = () => {
    frame++
    requestAnimationFrame(tick)
  }
  requestAnimationFrame(tick)
  document.addEventListener('securitypolicyviolation', (e) => {
    violations.push(`${e.violatedDirective} ${e.blockedURI} ${e.sample}`)
  })
  const RealAudioContext = window.AudioContext
  if (RealAudioContext) {
    w.AudioContext = class extends RealAudioContext {
      constructor(...args: ConstructorParameters<typeof AudioContext>) {
        super(...args)
        audioContexts.push(Date.now())
      }
    }
  }
  const settle = (a: Answer): Promise<unknown> =>
    'error' in a ? Promise.reject(a.error) : Promise.resolve((a as { value: unknown }).value)
  const answer = (name: string, args: Record<string, unknown>): Promise<unknown> => {
    calls.push({ name, args: JSON.parse(JSON.stringify(args ?? {})), frame })
    const a = answers[name] ?? { value: null }
    if ('deferred' in a) {
      return new Promise((resolve) => {
        const list = pending.get(name) ?? []
        list.push((answer) => resolve(settle(answer)))
        pending.set(name, list)
      }).then((v) => v)
    }
    return settle(a)
  }
  w.__SAYLOOM__ = {
    invoke(name: string, args: Record<string, unknown>) {
      return answer(name, args)
    },
    listen(name: string, handler: (e: unknown) => void) {
      const set = listeners.get(name) ?? new Set()
      set.add(handler)
      listeners.set(name, set)
      return Promise.resolve(() => set.delete(handler))
    },
    // Facility operations answer from the same table, by "facility.operation". A call's messages
    // (download progress) are what the test emits under the name the call passed as "channel".
    facility(facility: string, operation: string, args: Record<string, unknown>, onMessage?: (m: unknown) => void) {
      const result = answer(`${facility}.${operation}`, args)
      const channel = args?.channel
      if (!onMessage || typeof channel !== 'string') return result
      const set = listeners.get(channel) ?? new Set()
      const relay = (e: unknown) => onMessage((e as { payload: unknown }).payload)
      set.add(relay)
      listeners.set(channel, set)
      const done = () => void set.delete(relay)
      result.then(done, done)
      return result
    },
  }
  w.__mock = {
    calls,
    violations,
    audioContexts,
    emit(name: string, payload: unknown) {
      for (const h of listeners.get(name) ?? []) h({ event: name, id: ++eventId, payload })
    },
    listening(name: string) {
      return (listeners.get(name)?.size ?? 0) > 0
    },
    // Every handler still registered, over all events and channels.
    liveListeners() {
      let n = 0
      for (const set of listeners.values()) n += set.size
      return n
    },
    answer(name: string, answer: Answer) {
      answers[name] = answer
    },
    // Answers every call of that name still waiting, or only its oldest or newest one.
    release(name: string, answer: Answer, only?: 'oldest' | 'newest') {
      const list = pending.get(name) ?? []
      const released = only === 'oldest' ? list.splice(0, 1) : only === 'newest' ? list.splice(-1, 1) : list.splice(0)
      released.forEach((r) => r(answer))
    },
  }
}

export interface MockPage {
  page: Page
  close(): Promise<void>
  consoleLines: string[]
  calls(name?: string): Promise<BridgeCall[]>
  emit(name: string, payload?: unknown): Promise<void>
  release(name: string, answer: Answer, only?: 'oldest' | 'newest'): Promise<void>
  // Changes what a command answers from now on.
  answer(name: string, answer: Answer): Promise<void>
  violations(): Promise<string[]>
  audioContexts(): Promise<number>
}

// Answers a request of the pages to the web service, or null to fail it.
export type WebService = (url: URL) => Promise<{ status: number; body?: unknown } | null> | { status: number; body?: unknown } | null

export async function openPage(
  browser: Browser,
  server: PageServer,
  path: string,
  answers: Record<string, Answer>,
  opts: {
    storage?: Record<string, string>
    fakeClock?: boolean
    locale?: string
    viewport?: { width: number; height: number }
    webService?: WebService
  } = {},
): Promise<MockPage> {
  // A fake clock or a locale belongs to the whole browser context, so such a page gets a browser of its own.
  const own = opts.fakeClock || opts.locale ? await startBrowser({ locale: opts.locale }) : null
  const page = await (own ?? browser).context.newPage()
  if (opts.viewport) await page.setViewportSize(opts.viewport)
  const consoleLines: string[] = []
  page.on('console', (m) => consoleLines.push(m.text()))
  page.on('pageerror', (e) => consoleLines.push(`pageerror: ${e.message}`))
  if (opts.fakeClock) await page.clock.install()
  // The web service is the test's stand-in; without one its requests fail as if offline.
  await page.route(`${WEB_SERVICE_ORIGIN}/**`, async (route) => {
    const reply = opts.webService ? await opts.webService(new URL(route.request().url())) : null
    if (!reply) return route.abort('internetdisconnected')
    return route.fulfill({ status: reply.status, contentType: 'application/json', body: JSON.stringify(reply.body ?? null) })
  })
  await page.addInitScript(installMockBridge, answers)
  // Every page starts from an empty profile of its own, seeded with the test's entries; the
  // seeding happens once per tab, so a reload keeps what the page stored.
  await page.addInitScript((entries: Record<string, string>) => {
    if (sessionStorage.getItem('__seeded')) return
    sessionStorage.setItem('__seeded', '1')
    localStorage.clear()
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v)
  }, opts.storage ?? {})
  await page.goto(server.url + path)
  // From here on time moves only when the test moves it.
  if (opts.fakeClock) await page.clock.pauseAt(Date.now() + 1000)
  type M = { __mock: Record<string, (...a: unknown[]) => unknown> & { calls: BridgeCall[]; violations: string[]; audioContexts: number[] } }
  return {
    page,
    consoleLines,
    close: async () => {
      await page.close()
      await own?.close()
    },
    calls: (name) =>
      page.evaluate((n) => {
        const all = (window as unknown as M).__mock.calls
        return n ? all.filter((c) => c.name === n) : all.slice()
      }, name),
    emit: async (name, payload = null) => {
      // Polled from here: the page's own timers may be under a fake clock.
      for (let i = 0; !(await page.evaluate((n) => (window as unknown as M).__mock.listening(n), name)); i++) {
        if (i > 200) throw new Error(`the page never listened to ${name}`)
        await new Promise((r) => setTimeout(r, 20))
      }
      await page.evaluate(([n, p]) => (window as unknown as M).__mock.emit(n, p), [name, payload] as const)
    },
    release: (name, answer, only) =>
      page.evaluate(([n, a, o]) => void (window as unknown as M).__mock.release(n, a, o), [name, answer, only] as const),
    answer: (name, answer) => page.evaluate(([n, a]) => void (window as unknown as M).__mock.answer(n, a), [name, answer] as const),
    violations: () => page.evaluate(() => (window as unknown as M).__mock.violations.slice()),
    audioContexts: () => page.evaluate(() => (window as unknown as M).__mock.audioContexts.length),
  }
}

export async function screenshot(page: Page, name: string) {
  mkdirSync(ARTIFACTS, { recursive: true })
  await page.screenshot({ path: join(ARTIFACTS, `${name}.png`) })
}

// One server and browser per test file; every page opened is checked for policy violations and
// page errors and closed after its test. A suite may serve pages built its own way (dist, read
// once its earlier set-up has run).
export function pageSuite(dist: () => string = () => DIST) {
  let server: PageServer
  let browser: Browser
  let open: MockPage[] = []
  beforeAll(async () => {
    server = await startServer(dist())
    browser = await startBrowser()
  })
  afterAll(async () => {
    await browser?.close()
    await server?.close()
  })
  afterEach(async () => {
    for (const p of open) {
      expect(await p.violations()).toEqual([])
      expect(p.consoleLines.filter((l) => l.startsWith('pageerror'))).toEqual([])
      await p.close()
    }
    open = []
  })
  return async (path: string, answers: Record<string, Answer>, opts: Parameters<typeof openPage>[4] = {}): Promise<MockPage> => {
    const p = await openPage(browser, server, path, answers, opts)
    open.push(p)
    return p
  }
}
