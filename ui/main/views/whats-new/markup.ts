// The release notes' small markup (dash lists, `code`, **bold**, *italic*, [label](target)),
// parsed into a tree that the view renders as elements. Nothing of the feed is ever inserted as
// HTML, and only http(s) targets become links; any other link shows its label as plain text.

export type Inline =
  | { t: 'text'; text: string }
  | { t: 'code'; text: string }
  | { t: 'bold'; children: Inline[] }
  | { t: 'italic'; children: Inline[] }
  | { t: 'link'; href: string; children: Inline[] }

export interface ListNode {
  t: 'list'
  children: Array<ListNode | { t: 'item'; children: Inline[] }>
}

export type Block = { t: 'paragraph'; children: Inline[] } | ListNode

// A link target the page may open: an absolute http or https address.
export function safeLinkTarget(target: string): string | null {
  try {
    const url = new URL(target.trim())
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null
  } catch {
    return null
  }
}

const SPANS: Array<{ re: RegExp; make(m: RegExpExecArray): Inline[] }> = [
  {
    re: /\[([^\]]+)\]\(([^)]+)\)/,
    make: (m) => {
      const href = safeLinkTarget(m[2])
      const label = parseSpans(m[1])
      return href ? [{ t: 'link', href, children: label }] : label
    },
  },
  { re: /\*\*([^*]+)\*\*/, make: (m) => [{ t: 'bold', children: parseSpans(m[1]) }] },
  { re: /(?<!\*)\*([^*]+)\*(?!\*)/, make: (m) => [{ t: 'italic', children: parseSpans(m[1]) }] },
]

function pushText(out: Inline[], text: string) {
  if (!text) return
  const last = out[out.length - 1]
  if (last && last.t === 'text') last.text += text
  else out.push({ t: 'text', text })
}

// Bold, italic and links, the earliest first; what they enclose is parsed the same way.
function parseSpans(text: string): Inline[] {
  const out: Inline[] = []
  let rest = text
  while (rest) {
    let best: { m: RegExpExecArray; make(m: RegExpExecArray): Inline[] } | null = null
    for (const span of SPANS) {
      const m = span.re.exec(rest)
      if (m && (!best || m.index < best.m.index)) best = { m, make: span.make }
    }
    if (!best) {
      pushText(out, rest)
      break
    }
    pushText(out, rest.slice(0, best.m.index))
    for (const node of best.make(best.m)) {
      if (node.t === 'text') pushText(out, node.text)
      else out.push(node)
    }
    rest = rest.slice(best.m.index + best.m[0].length)
  }
  return out
}

// Code spans first: their content is shown as typed.
export function parseInline(text: string): Inline[] {
  const out: Inline[] = []
  const re = /`([^`]+)`/g
  let at = 0
  for (let m = re.exec(text); m; m = re.exec(text)) {
    for (const node of parseSpans(text.slice(at, m.index))) {
      if (node.t === 'text') pushText(out, node.text)
      else out.push(node)
    }
    out.push({ t: 'code', text: m[1] })
    at = m.index + m[0].length
  }
  for (const node of parseSpans(text.slice(at))) {
    if (node.t === 'text') pushText(out, node.text)
    else out.push(node)
  }
  return out
}

export function parseBody(body: string): Block[] {
  const blocks: Block[] = []
  const open: ListNode[] = []
  for (const line of String(body ?? '').split('\n')) {
    const item = /^(\s*)-\s+(.*)$/.exec(line)
    if (item) {
      const depth = Math.floor(item[1].length / 2)
      if (open.length === 0) {
        const top: ListNode = { t: 'list', children: [] }
        blocks.push(top)
        open.push(top)
      }
      while (depth > open.length - 1) {
        const nested: ListNode = { t: 'list', children: [] }
        open[open.length - 1].children.push(nested)
        open.push(nested)
      }
      while (depth < open.length - 1) open.pop()
      open[open.length - 1].children.push({ t: 'item', children: parseInline(item[2]) })
    } else if (line.trim() === '') {
      open.length = 0
    } else {
      open.length = 0
      blocks.push({ t: 'paragraph', children: parseInline(line.trim()) })
    }
  }
  return blocks
}
