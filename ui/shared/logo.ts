import logoIconUrl from './assets/logo-icon-trimmed.png'
import logoUrl from './assets/logo.png'

export { logoIconUrl, logoUrl }
