import type { ComponentType } from 'react'
import type { ViewId } from '../types'
import { DictionaryView } from '../views/dictionary/DictionaryView'
import { FeedbackView } from '../views/feedback/FeedbackView'
import { HistoryView } from '../views/history/HistoryView'
import { ModesView } from '../views/modes/ModesView'
import { StatsView } from '../views/statistics/StatsView'
import { WhatsNewView } from '../views/whats-new/WhatsNewView'
import { RecordView } from '../views/record/RecordView'
import { SettingsView } from '../views/settings/SettingsView'

const RecordScreen = () => (
  <div data-testid="view-record" className="min-h-full">
    <RecordView />
  </div>
)

// The view of each id.
export const VIEW_COMPONENTS: Record<ViewId, ComponentType> = {
  record: RecordScreen,
  history: HistoryView,
  dictionary: DictionaryView,
  modes: ModesView,
  stats: StatsView,
  feedback: FeedbackView,
  'whats-new': WhatsNewView,
  settings: SettingsView,
}
