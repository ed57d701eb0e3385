import type { ComponentType } from 'react'
import type { ViewId } from '../types'
import { DictionaryView } from '../views/dictionary/DictionaryView'
import { HistoryView } from '../views/history/HistoryView'
import { ModesView } from '../views/modes/ModesView'

// The built views by id; an id without one shows the placeholder.
export const VIEW_COMPONENTS: Partial<Record<ViewId, ComponentType>> = {
  history: HistoryView,
  dictionary: DictionaryView,
  modes: ModesView,
}
