import { createHash, randomBytes } from 'node:crypto'
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'

// The web service origin the pages were built with (the same setting and default as the build).
export const WEB_SERVICE_ORIGIN = process.env.SAYLOOM_WEB_SERVICE_ORIGIN || 'https://app.sayloom.com'

// The application's configured policy, and the per-load extension the shell applies when it
// serves a page: script hashes of every built script, a fresh nonce for the style placeholder.
export const CONFIGURED_POLICY = [
  "default-src 'self'",
  `connect-src 'self' https://models.sayloom.invalid https://signin.sayloom.invalid https://token.sayloom.invalid https://oauth.sayloom.invalid https://functions.sayloom.invalid ${WEB_SERVICE_ORIGIN}`,
  "img-src 'self' asset: https://asset.localhost",
  "style-src 'self' 'unsafe-inline'",
].join('; ')

export const STYLE_NONCE_PLACEHOLDER = '__SAYLOOM_STYLE_NONCE__'

export function scriptHashes(dist: string): string[] {
  return readdirSync(join(dist, 'assets'))
    .filter((f) => f.endsWith('.js'))
    .sort()
    .map((f) => `'sha256-${createHash('sha256').update(readFileSync(join(dist, 'assets', f))).digest('base64')}'`)
}

export function servePage(html: string, hashes: string[]): { html: string; policy: string } {
  const directives = CONFIGURED_POLICY.split('; ')
  let nonce: string | null = null
  if (html.includes(STYLE_NONCE_PLACEHOLDER)) {
    nonce = randomBytes(16).toString('base64')
    html = html.split(STYLE_NONCE_PLACEHOLDER).join(nonce)
  }
  directives.push(`script-src 'self' ${hashes.join(' ')}`)
  if (nonce) {
    const i = directives.findIndex((d) => d.startsWith('style-src'))
    directives[i] = `${directives[i]} 'nonce-${nonce}'`
  }
  return { html, policy: directives.join('; ') }
}
