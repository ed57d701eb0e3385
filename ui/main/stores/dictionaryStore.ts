import { create } from 'zustand'
import { invoke } from '../../shared/bridge'
import type { DictionaryReplacement } from '../types'

interface DictionaryState {
  replacements: DictionaryReplacement[]
  vocabulary: string[]
  restore(): Promise<void>
  setReplacements(list: DictionaryReplacement[]): Promise<void>
  setVocabulary(list: string[]): Promise<void>
  addReplacement(from: string, to: string): Promise<void>
  removeReplacement(index: number): Promise<void>
  addVocabWord(term: string): Promise<void>
  removeVocabWord(index: number): Promise<void>
}

export const useDictionary = create<DictionaryState>()((set, get) => ({
  replacements: [],
  vocabulary: [],
  restore: async () => {
    try {
      const [replacements, vocabulary] = await Promise.all([
        invoke<DictionaryReplacement[]>('get_dictionary_replacements'),
        invoke<string[]>('get_dictionary_vocabulary'),
      ])
      set({ replacements, vocabulary })
    } catch (err) {
      console.error('[DictionaryStore] Failed to restore:', err)
    }
  },
  setReplacements: async (replacements) => {
    set({ replacements })
    try {
      await invoke('set_dictionary_replacements', { replacements })
    } catch (err) {
      console.error('[DictionaryStore] Failed to persist replacements:', err)
    }
  },
  setVocabulary: async (vocabulary) => {
    set({ vocabulary })
    try {
      await invoke('set_dictionary_vocabulary', { vocabulary })
    } catch (err) {
      console.error('[DictionaryStore] Failed to persist vocabulary:', err)
    }
  },
  addReplacement: (from, to) => get().setReplacements([...get().replacements, { from, to }]),
  removeReplacement: (index) => get().setReplacements(get().replacements.filter((_, i) => i !== index)),
  addVocabWord: (term) => get().setVocabulary([...get().vocabulary, term]),
  removeVocabWord: (index) => get().setVocabulary(get().vocabulary.filter((_, i) => i !== index)),
}))
