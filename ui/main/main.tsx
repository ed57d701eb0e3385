import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import '../shared/styles.css'
import { App } from './frame/App'
import { applyTheme, useFrame } from './frame/frameStore'

applyTheme(useFrame.getState().theme)

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
)
