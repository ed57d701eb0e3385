import { useEffect, useRef } from 'react'
import { motion } from 'motion/react'
import { Check, X } from 'lucide-react'
import { useProvider } from '../../stores/providerStore'

// The dialog that picks the processing style of the next dictation.
export function StyleChooser({ onClose, onManage }: { onClose: () => void; onManage: () => void }) {
  const current = useProvider((s) => s.processingMode)
  useProvider((s) => s.customModes)
  const modes = useProvider.getState().modeList()
  const panelRef = useRef<HTMLDivElement>(null)

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose()
    }
    const onPress = (e: MouseEvent) => {
      if (panelRef.current && !panelRef.current.contains(e.target as Node)) onClose()
    }
    window.addEventListener('keydown', onKey)
    document.addEventListener('mousedown', onPress)
    return () => {
      window.removeEventListener('keydown', onKey)
      document.removeEventListener('mousedown', onPress)
    }
  }, [onClose])

  const choose = async (id: string) => {
    const store = useProvider.getState()
    await store.setMode(id)
    await store.setProvider(id === 'none' ? 'none' : 'sayloom')
    onClose()
  }

  return (
    <motion.div
      className="absolute inset-0 z-30 flex items-center justify-center bg-background/60 p-6 backdrop-blur-sm"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.15 }}
    >
      <div
        ref={panelRef}
        role="dialog"
        aria-label="Choose a style"
        data-testid="style-chooser"
        className="flex max-h-full w-full max-w-xl flex-col rounded-xl border border-border bg-popover p-4 shadow-2xl"
      >
        <div className="mb-3 flex items-center justify-between">
          <h2 className="text-sm font-semibold text-foreground">Choose a style</h2>
          <button type="button" aria-label="Close" onClick={onClose} className="rounded p-1 text-foreground-muted hover:bg-background-hover hover:text-foreground">
            <X size={16} />
          </button>
        </div>
        <div className="grid min-h-0 grid-cols-2 gap-2 overflow-y-auto">
          {modes.map((m) => (
            <button
              key={m.id}
              type="button"
              data-testid={`style-${m.id}`}
              onClick={() => void choose(m.id)}
              className={`rounded-lg border p-3 text-left transition-colors ${
                m.id === current ? 'border-primary bg-primary/10' : 'border-border hover:border-border-hover hover:bg-background-hover'
              }`}
            >
              <div className="flex items-center gap-1.5 text-sm font-medium text-foreground">
                {m.id === current && <Check size={14} className="text-primary" />}
                <span className="truncate">{m.name}</span>
              </div>
              <div className="mt-1 line-clamp-2 text-xs text-foreground-muted">{m.description}</div>
            </button>
          ))}
        </div>
        <button type="button" onClick={onManage} className="mt-3 self-start text-xs font-medium text-primary hover:underline">
          Manage modes & providers…
        </button>
      </div>
    </motion.div>
  )
}
