import { Fragment, type ReactNode } from 'react'
import { parseBody, type Block, type Inline, type ListNode } from './markup'

function inline(nodes: Inline[]): ReactNode {
  return nodes.map((n, i) => {
    switch (n.t) {
      case 'text':
        return <Fragment key={i}>{n.text}</Fragment>
      case 'code':
        return (
          <code key={i} className="rounded bg-background-tertiary px-1 py-0.5 text-[0.85em] text-foreground">
            {n.text}
          </code>
        )
      case 'bold':
        return (
          <strong key={i} className="font-semibold text-foreground">
            {inline(n.children)}
          </strong>
        )
      case 'italic':
        return <em key={i}>{inline(n.children)}</em>
      case 'link':
        return (
          <a key={i} href={n.href} target="_blank" rel="noopener noreferrer" className="text-primary underline-offset-2 hover:underline">
            {inline(n.children)}
          </a>
        )
    }
  })
}

function List({ node }: { node: ListNode }) {
  return (
    <ul className="flex flex-col gap-1 pl-1">
      {node.children.map((c, i) =>
        c.t === 'list' ? (
          <li key={i} className="list-none pl-4">
            <List node={c} />
          </li>
        ) : (
          <li key={i} className="flex gap-2">
            <span aria-hidden className="mt-[0.6em] h-1 w-1 shrink-0 rounded-full bg-foreground-muted" />
            <span>{inline(c.children)}</span>
          </li>
        ),
      )}
    </ul>
  )
}

function block(b: Block, i: number) {
  return b.t === 'list' ? <List key={i} node={b} /> : <p key={i}>{inline(b.children)}</p>
}

export function ReleaseBody({ body }: { body: string }) {
  return <div className="release-body flex flex-col gap-2 text-sm text-foreground-secondary">{parseBody(body).map(block)}</div>
}
