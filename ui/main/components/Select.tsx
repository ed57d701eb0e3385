import type { SelectHTMLAttributes } from 'react'
import { ChevronDown } from 'lucide-react'

type Props = SelectHTMLAttributes<HTMLSelectElement> & {
  // Classes of the box around the drop-down (its place in a row or a column).
  boxClassName?: string
}

// A drop-down drawn by the page with its own chevron: the webview draws a native one in the
// desktop's theme, whatever the page's theme is.
export function Select({ className = '', boxClassName = '', children, ...props }: Props) {
  return (
    <span className={`relative block ${boxClassName}`}>
      <select {...props} className={`w-full appearance-none pr-9 ${className}`}>
        {children}
      </select>
      <ChevronDown size={16} aria-hidden className="pointer-events-none absolute right-3 top-1/2 -translate-y-1/2 text-foreground-muted" />
    </span>
  )
}
