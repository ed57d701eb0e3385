import { useState, type FormEvent } from 'react'
import { AlertCircle, CheckCircle2, Loader2, Send } from 'lucide-react'
import { invoke } from '../../../shared/bridge'
import { CommunityCard } from '../../components/CommunityCard'
import { errorText } from '../../components/errorText'
import { Select } from '../../components/Select'
import { maskEmail, maskName, useStreamerMode } from '../../components/streamerMode'
import { useAuth } from '../../stores/authStore'

export const CATEGORIES = [
  { value: 'bug', label: 'Bug report' },
  { value: 'feature', label: 'Feature request' },
  { value: 'general', label: 'General feedback' },
] as const

const field =
  'w-full rounded-md border border-input bg-background px-3 py-2 text-sm text-foreground placeholder:text-foreground-faint focus:border-border-focus focus:outline-none read-only:text-foreground-secondary'
const label = 'mb-1 block text-xs font-medium text-foreground-secondary'

export function FeedbackView() {
  const streamer = useStreamerMode()
  // The identity is taken once, when the view opens.
  const [email, setEmail] = useState(() => useAuth.getState().customerEmail ?? '')
  const [name, setName] = useState(() => useAuth.getState().customerName ?? '')
  const [category, setCategory] = useState<string>('bug')
  const [subject, setSubject] = useState('')
  const [description, setDescription] = useState('')
  const [submitting, setSubmitting] = useState(false)
  const [submitted, setSubmitted] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const incomplete = !email.trim() || !subject.trim() || !description.trim()

  const submit = async (e: FormEvent) => {
    e.preventDefault()
    if (incomplete) return
    setSubmitting(true)
    setError(null)
    setSubmitted(false)
    try {
      await invoke('submit_beta_feedback', {
        email: email.trim(),
        name: name.trim(),
        category,
        subject: subject.trim(),
        description: description.trim(),
      })
      setSubmitted(true)
      setSubject('')
      setDescription('')
    } catch (err) {
      setError(errorText(err))
    } finally {
      setSubmitting(false)
    }
  }

  return (
    <div data-testid="view-feedback" className="mx-auto flex max-w-2xl flex-col gap-5 p-6">
      <div>
        <h1 className="text-lg font-semibold text-foreground">Send feedback</h1>
        <p className="mt-1 text-sm text-foreground-secondary">
          Report bugs, request features, or share your thoughts. Your feedback is submitted using your beta email.
        </p>
      </div>

      <CommunityCard title="Or chat with us in Discord" line="Faster for anything that needs back-and-forth" />

      <form data-testid="feedback-form" onSubmit={(e) => void submit(e)} className="flex flex-col gap-4">
        <div className="grid grid-cols-2 gap-3">
          <label>
            <span className={label}>Email</span>
            {streamer ? (
              <input className={field} type="text" readOnly value={maskEmail(email, true)} aria-label="Email" />
            ) : (
              <input className={field} type="email" required value={email} onChange={(e) => setEmail(e.target.value)} aria-label="Email" />
            )}
          </label>
          <label>
            <span className={label}>Name</span>
            {streamer ? (
              <input className={field} type="text" readOnly value={maskName(name, true) ?? ''} aria-label="Name" />
            ) : (
              <input className={field} type="text" value={name} onChange={(e) => setName(e.target.value)} aria-label="Name" />
            )}
          </label>
        </div>
        <label>
          <span className={label}>Category</span>
          <Select className={field} value={category} onChange={(e) => setCategory(e.target.value)} aria-label="Category">
            {CATEGORIES.map((c) => (
              <option key={c.value} value={c.value}>
                {c.label}
              </option>
            ))}
          </Select>
        </label>
        <label>
          <span className={label}>Subject</span>
          <input className={field} required placeholder="Brief summary of your feedback" value={subject} onChange={(e) => setSubject(e.target.value)} />
        </label>
        <label>
          <span className={label}>Description</span>
          <textarea
            className={`${field} resize-none`}
            rows={5}
            required
            placeholder="Describe the issue, feature, or feedback in detail…"
            value={description}
            onChange={(e) => setDescription(e.target.value)}
          />
        </label>
        {error !== null && (
          <div role="alert" className="flex items-start gap-2 wrap-anywhere rounded-md border border-destructive/30 bg-destructive/10 p-3 text-sm text-foreground">
            <AlertCircle size={16} className="mt-0.5 shrink-0 text-destructive" />
            {error}
          </div>
        )}
        {submitted && (
          <div data-testid="feedback-success" className="flex items-center gap-2 rounded-md border border-success/30 bg-success/10 p-3 text-sm text-foreground">
            <CheckCircle2 size={16} className="shrink-0 text-success" />
            Feedback submitted successfully. Thank you!
          </div>
        )}
        <button
          type="submit"
          disabled={submitting || incomplete}
          className="flex items-center justify-center gap-2 rounded-md bg-primary px-4 py-2 text-sm font-medium text-primary-foreground hover:bg-primary-hover disabled:opacity-40"
        >
          {submitting ? <Loader2 size={14} className="animate-spin" /> : <Send size={14} />}
          {submitting ? 'Submitting…' : 'Submit feedback'}
        </button>
      </form>
    </div>
  )
}
