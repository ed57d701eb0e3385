import { useEffect } from 'react'
import { AnimatePresence, motion } from 'motion/react'
import { AlertCircle, X } from 'lucide-react'
import { useDictation } from '../stores/dictationStore'

// Shows the dictation store's error for five seconds.
export function ErrorToast() {
  const message = useDictation((s) => s.errorMessage)
  const clearError = useDictation((s) => s.clearError)
  useEffect(() => {
    if (!message) return
    const t = setTimeout(clearError, 5000)
    return () => clearTimeout(t)
  }, [message, clearError])
  // The host tells at once whether a message is held, also while the toast animates out.
  return (
    <div data-testid="error-toast-host" data-open={message ? 'true' : 'false'} className="contents">
    <AnimatePresence>
      {message && (
        <motion.div
          key="toast"
          role="alert"
          data-testid="error-toast"
          className="fixed bottom-12 right-4 z-50 flex max-w-sm items-start wrap-anywhere gap-2 rounded-md border border-destructive/30 bg-destructive/10 p-3 text-sm text-destructive backdrop-blur"
          initial={{ opacity: 0, y: 20, scale: 0.95 }}
          animate={{ opacity: 1, y: 0, scale: 1 }}
          exit={{ opacity: 0, y: 20, scale: 0.95 }}
          transition={{ duration: 0.2 }}
        >
          <AlertCircle size={16} className="mt-0.5 shrink-0" />
          <span data-testid="error-toast-text" className="flex-1 text-foreground">{message}</span>
          <button type="button" aria-label="Close" onClick={clearError} className="shrink-0 text-destructive hover:opacity-80">
            <X size={14} />
          </button>
        </motion.div>
      )}
    </AnimatePresence>
    </div>
  )
}
