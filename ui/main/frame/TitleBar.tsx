import type { MouseEvent } from 'react'
import { Minus, X } from 'lucide-react'
import { invoke, startDragging } from '../../shared/bridge'
import { logoIconUrl } from '../../shared/logo'

const hide = () => void invoke('hide_to_tray').catch(() => {})

export function TitleBar() {
  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest('button')) return
    e.preventDefault()
    startDragging()
  }
  return (
    <div
      data-testid="title-bar"
      className="flex h-8 shrink-0 select-none items-center justify-between border-b border-border/60 bg-background-secondary px-2"
      onMouseDown={onMouseDown}
    >
      <div className="flex items-center gap-2">
        <img src={logoIconUrl} alt="Sayloom" draggable={false} className="h-4 w-auto max-w-none" />
        <span className="text-xs font-medium text-foreground-secondary">Sayloom</span>
      </div>
      <div className="flex items-center gap-1">
        <button
          type="button"
          title="Hide to tray"
          onClick={hide}
          className="flex h-6 w-6 items-center justify-center rounded text-foreground-muted transition-colors hover:bg-background-hover hover:text-foreground"
        >
          <Minus size={14} />
        </button>
        <button
          type="button"
          title="Hide to tray"
          onClick={hide}
          className="flex h-6 w-6 items-center justify-center rounded text-foreground-muted transition-colors hover:bg-red-500 hover:text-white"
        >
          <X size={14} />
        </button>
      </div>
    </div>
  )
}
