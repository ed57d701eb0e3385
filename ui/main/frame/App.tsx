import { useEffect } from 'react'
import { motion } from 'motion/react'
import { useAuth } from '../stores/authStore'
import { ErrorToast } from './ErrorToast'
import { useFrame } from './frameStore'
import { Sidebar } from './Sidebar'
import { reloadModels, startFrame } from './startup'
import { EngineLoadingScreen, OnboardingScreen, StartupScreen, ViewPlaceholder } from './Screens'
import { TitleBar } from './TitleBar'
import { DiagnosticBanner } from '../notices/DiagnosticBanner'
import { GetStartedHint } from '../notices/GetStartedHint'
import { ModelDownloadNotice } from '../notices/ModelDownloadNotice'
import { StatusBar } from '../statusbar/StatusBar'
import { StatusStrip } from '../strip/StatusStrip'
import { AccountLinkScreen } from '../views/linking/AccountLinkScreen'
import { RecordView } from '../views/record/RecordView'
import type { ViewId } from '../types'

function CurrentView({ view }: { view: ViewId }) {
  if (view === 'record')
    return (
      <motion.div key="record" data-testid="view-record" className="min-h-full" initial={{ opacity: 0, y: 6 }} animate={{ opacity: 1, y: 0 }} transition={{ duration: 0.18, ease: 'easeOut' }}>
        <RecordView />
      </motion.div>
    )
  return <ViewPlaceholder key={view} view={view} />
}

function ApplicationScreen() {
  const view = useFrame((s) => s.view)
  return (
    <div data-testid="screen-app" className="flex h-full flex-col">
      <TitleBar />
      <ModelDownloadNotice />
      <GetStartedHint />
      <div className="flex min-h-0 flex-1">
        <Sidebar />
        <main className="relative flex min-w-0 flex-1 flex-col">
          <DiagnosticBanner />
          {view !== 'record' && <StatusStrip />}
          <div className="min-h-0 flex-1 overflow-y-auto">
            <CurrentView key={view} view={view} />
          </div>
        </main>
      </div>
      <StatusBar />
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
