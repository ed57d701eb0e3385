import { motion } from 'motion/react'
import { useEffect } from 'react'
import { useAuth } from '../stores/authStore'
import { ErrorToast } from './ErrorToast'
import { useFrame } from './frameStore'
import { Sidebar } from './Sidebar'
import { reloadModels, startFrame } from './startup'
import { EngineLoadingScreen, StartupScreen } from './Screens'
import { Onboarding } from '../views/onboarding/Onboarding'
import { TitleBar } from './TitleBar'
import { DiagnosticBanner } from '../notices/DiagnosticBanner'
import { GetStartedHint } from '../notices/GetStartedHint'
import { ModelDownloadNotice } from '../notices/ModelDownloadNotice'
import { StatusBar } from '../statusbar/StatusBar'
import { StatusStrip } from '../strip/StatusStrip'
import { AccountLinkScreen } from '../views/linking/AccountLinkScreen'
import type { ViewId } from '../types'
import { VIEW_COMPONENTS } from './viewComponents'
import { NoShortcutBanner } from '../shortcut-picker/NoShortcutBanner'
import { ShortcutPicker } from '../shortcut-picker/ShortcutPicker'
import { UpdateBar } from '../update/UpdateBar'

function CurrentView({ view }: { view: ViewId }) {
  const Built = VIEW_COMPONENTS[view]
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

const showReleaseNotesSince = (sinceVersion: string) =>
  useFrame.setState({ sinceVersion, unseenReleaseNotes: false, view: 'whats-new' })

// The picker over the onboarding or the application screen, while it is open and a failed hotkey is known.
function Picker() {
  const failed = useFrame((s) => s.failedHotkey)
  const open = useFrame((s) => s.pickerOpen)
  if (!open || !failed) return null
  return (
    <ShortcutPicker
      failed={failed}
      onSaved={(hotkey) => useFrame.setState({ hotkey, failedHotkey: null, pickerOpen: false })}
      onSkip={() => useFrame.setState({ pickerOpen: false })}
    />
  )
}

function ApplicationScreen() {
  const view = useFrame((s) => s.view)
  const failed = useFrame((s) => s.failedHotkey)
  const pickerOpen = useFrame((s) => s.pickerOpen)
  return (
    <div data-testid="screen-app" className="flex h-full flex-col">
      <TitleBar />
      <ModelDownloadNotice />
      {failed && !pickerOpen && <NoShortcutBanner failed={failed} onChoose={() => useFrame.setState({ pickerOpen: true })} />}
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
      <UpdateBar onShowReleaseNotes={showReleaseNotesSince} />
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
      <>
        <Onboarding
          onComplete={() => {
            completeOnboarding()
            void reloadModels()
          }}
        />
        <Picker />
      </>
    )
  else if (engineLoading) screen = <EngineLoadingScreen />
  else
    screen = (
      <>
        <ApplicationScreen />
        <Picker />
      </>
    )
  return <div className="h-screen w-screen overflow-hidden bg-background text-foreground">{screen}</div>
}
