import { Loader2, Mic } from 'lucide-react'
import { TitleBar } from './TitleBar'

export function StartupScreen() {
  return (
    <div data-testid="screen-startup" className="flex h-full flex-col">
      <TitleBar />
      <div className="flex flex-1 flex-col items-center justify-center gap-4">
        <div className="flex h-14 w-14 items-center justify-center rounded-2xl bg-primary/10 text-primary">
          <Mic size={28} />
        </div>
        <Loader2 size={20} className="animate-spin text-foreground-muted" />
      </div>
    </div>
  )
}

export function EngineLoadingScreen() {
  return (
    <div data-testid="screen-engine-loading" className="flex h-full flex-col">
      <TitleBar />
      <div className="flex flex-1 flex-col items-center justify-center gap-3 text-foreground-secondary">
        <Loader2 size={24} className="animate-spin" />
        <span>Loading speech engine...</span>
      </div>
    </div>
  )
}
