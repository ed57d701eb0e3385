// The text of a failure as the user should read it: a command rejects with its display text,
// other failures carry a message.
export function errorText(err: unknown): string {
  if (typeof err === 'string') return err
  if (err instanceof Error) return err.message
  return String(err)
}
