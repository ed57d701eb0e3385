import { motion } from 'motion/react'
import { useEffect } from 'react'
import { useAuth } from '../stores/authStore'
import { ErrorToast } from './ErrorToast'
import { useFrame } from './frameStore'
import { Sidebar } from './Sidebar'
import { reloadModels, startFrame } from './startup'
import { AccountLinkScreen, EngineLoadingScreen, OnboardingScreen, StartupScreen, ViewPlaceholder } from './Screens'
import { TitleBar } from './TitleBar'
import type { ViewId } from '../types'
import { VIEW_COMPONENTS } from './viewComponents'

function CurrentView({ view }: { view: ViewId }) {
  const Built = VIEW_COMPONENTS[view]
  if (!Built) return <ViewPlaceholder view={view} />
  return (
    <motion.div
      className="min-h-full"
      initial={{ opacity: 0, y: 6 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.18, ease: 'easeOut' }}
    >
      <Built />
    </motion.div>
  )
}

function ApplicationScreen() {
  const view = useFrame((s) => s.view)
  return (
    <div data-testid="screen-app" className="flex h-full flex-col">
      <TitleBar />
      <div className="flex min-h-0 flex-1">
        <Sidebar />
        <main className="min-w-0 flex-1 overflow-y-auto">
          <CurrentView key={view} view={view} />
        </main>
      </div>
      <ErrorToast />
    </div>
  )
}

export function App() {
  const isLoading = useAuth((s) => s.isLoading)
  const hasToken = useAuth((s) => s.hasUserToken)
  const onboardingComplete = useFrame((s) => s.onboardingComplete)
  const engineLoading = useFrame((s) => s.engineLoading)
  const completeOnboarding = useFrame((s) => s.completeOnboarding)

  useEffect(() => startFrame(), [])

  let screen
  if (isLoading) screen = <StartupScreen />
  else if (!hasToken) screen = <AccountLinkScreen />
  else if (!onboardingComplete)
    screen = (
      <OnboardingScreen
        onComplete={() => {
          completeOnboarding()
          void reloadModels()
        }}
      />
    )
  else if (engineLoading) screen = <EngineLoadingScreen />
  else screen = <ApplicationScreen />
  return <div className="h-screen w-screen overflow-hidden bg-background text-foreground">{screen}</div>
}
