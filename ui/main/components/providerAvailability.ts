import { PROVIDERS, type Choice } from '../tables'

// "none" and "sayloom" are always there; the others once their API key is stored.
export function isProviderAvailable(id: string, keyStatus: { openai: boolean; anthropic: boolean }): boolean {
  if (id === 'none' || id === 'sayloom') return true
  return id === 'openai' ? keyStatus.openai : id === 'anthropic' ? keyStatus.anthropic : false
}

export function availableProviders(keyStatus: { openai: boolean; anthropic: boolean }): Choice[] {
  return PROVIDERS.filter((p) => isProviderAvailable(p.id, keyStatus))
}
