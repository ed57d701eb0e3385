// The one place that knows how the shell's user script exposes itself to the pages.
// Everything else calls invoke/listen/startDragging from here.

export interface ShellEvent<T = unknown> {
  event: string
  id?: number
  payload: T
}

type Unlisten = () => void

// window.__SAYLOOM__, installed by the shell's user script before any page script runs.
interface ShellBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>
  // onMessage, when given, receives the call's messages (download progress) until it settles.
  facility(facility: string, operation: string, args: Record<string, unknown>, onMessage?: (message: unknown) => void): Promise<unknown>
  listen(name: string, handler: (event: ShellEvent) => void): Promise<Unlisten>
}

declare global {
  interface Window {
    __SAYLOOM__?: ShellBridge
  }
}

function shell(): ShellBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__SAYLOOM__
}

export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = shell()
  if (!bridge) return Promise.reject('The desktop shell is not available')
  try {
    return Promise.resolve(bridge.invoke(name, args)) as Promise<T>
  } catch (err) {
    return Promise.reject(err)
  }
}

export async function listen<T = unknown>(
  name: string,
  handler: (event: ShellEvent<T>) => void,
): Promise<Unlisten> {
  const bridge = shell()
  if (!bridge) return () => {}
  return await bridge.listen(name, handler as (event: ShellEvent) => void)
}

// Starts the native move of the calling window; failures are of no interest to the pages.
export function startDragging(): void {
  const bridge = shell()
  try {
    bridge?.facility('window', 'start_dragging', {}).catch(() => {})
  } catch {
    /* ignored */
  }
}

// Collects the release functions of asynchronous subscriptions so that one call ends all of
// them, including those whose registration is still pending.
export function subscriptions() {
  const releases: Unlisten[] = []
  let closed = false
  return {
    add(pending: Promise<Unlisten>) {
      pending.then(
        (release) => (closed ? release() : releases.push(release)),
        () => {},
      )
    },
    close() {
      closed = true
      releases.splice(0).forEach((r) => r())
    },
  }
}

// Calls a shell facility (clipboard, opener, ...); rejects with the shell's error text.
export function callFacility<T = unknown>(
  facility: string,
  operation: string,
  args: Record<string, unknown> = {},
  onMessage?: (message: unknown) => void,
): Promise<T> {
  const bridge = shell()
  if (!bridge) return Promise.reject('The desktop shell is not available')
  try {
    const call = onMessage ? bridge.facility(facility, operation, args, onMessage) : bridge.facility(facility, operation, args)
    return Promise.resolve(call) as Promise<T>
  } catch (err) {
    return Promise.reject(err)
  }
}
