const UNITS = ['B', 'KB', 'MB', 'GB']

// Sizes in base 1024 to the nearest whole number: "0 B", "512 KB", "142 MB".
export function formatBytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 B'
  let value = bytes
  let unit = 0
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024
    unit++
  }
  return `${Math.round(value)} ${UNITS[unit]}`
}
