import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import '../shared/styles.css'
import { AuroraPill } from './AuroraPill'
import { ClassicPill } from './ClassicPill'
import { readVariant } from './pillModel'
import { startPill, usePill } from './pillStore'
import { invoke } from '../shared/bridge'
import { isVisible } from './pillModel'

// WebKitGTK, painting these pages without compositing, keeps memory from every Web Animations API
// animation: the pill's web process grew by about 13 MB more per 100 dictations with them. Without
// the API, the animation library runs the same springs and fades on its own frame loop.
delete (Element.prototype as Partial<Element>).animate

const variant = readVariant()

if (variant === 'aurora') {
  const stop = startPill()
  // Asks the shell to show or hide the window once the hide setting is known and whenever it
  // or the state changes.
  const report = (s: ReturnType<typeof usePill.getState>) =>
    void invoke('set_pill_visible', { visible: isVisible(s.state, s.hideWhenIdle) }).catch(() => {})
  const unsubscribe = usePill.subscribe((s, prev) => {
    if (!s.settingsLoaded) return
    if (s.settingsLoaded !== prev.settingsLoaded || s.state !== prev.state || s.hideWhenIdle !== prev.hideWhenIdle) report(s)
  })
  window.addEventListener('pagehide', () => {
    unsubscribe()
    stop()
  })
}

createRoot(document.getElementById('pill-root')!).render(
  <StrictMode>{variant === 'classic' ? <ClassicPill /> : <AuroraPill />}</StrictMode>,
)
