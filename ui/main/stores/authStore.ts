import { create } from 'zustand'
import { invoke } from '../../shared/bridge'

// The page only needs to know that an account token is held: the token itself is dropped as
// soon as it arrives, so nothing on the page can render or log it.
interface AuthState {
  isLoading: boolean
  hasUserToken: boolean
  customerEmail: string | null
  customerName: string | null
  restoreSession(): Promise<void>
  setUserToken(token: string | null): void
}

export const useAuth = create<AuthState>()((set) => ({
  isLoading: true,
  hasUserToken: false,
  customerEmail: null,
  customerName: null,
  restoreSession: async () => {
    set({ isLoading: true })
    try {
      const token = await invoke<string | null>('get_user_token_status')
      set({ hasUserToken: typeof token === 'string' && token.length > 0 })
    } catch (err) {
      console.error('[Auth] Failed to restore session:', err)
    } finally {
      set({ isLoading: false })
    }
  },
  setUserToken: (token) => set({ hasUserToken: typeof token === 'string' && token.length > 0 }),
}))
