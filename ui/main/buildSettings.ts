// Settings fixed when the pages are built (vite's define); the unit tests see the defaults.
declare const __SAYLOOM_WEB_SERVICE_ORIGIN__: string | undefined
declare const __SAYLOOM_COMMUNITY_INVITE__: string | undefined

export const WEB_SERVICE_ORIGIN: string =
  typeof __SAYLOOM_WEB_SERVICE_ORIGIN__ === 'string' ? __SAYLOOM_WEB_SERVICE_ORIGIN__ : 'https://app.sayloom.com'

export const COMMUNITY_INVITE_URL: string =
  typeof __SAYLOOM_COMMUNITY_INVITE__ === 'string' ? __SAYLOOM_COMMUNITY_INVITE__ : 'https://discord.gg/sayloom'

export const COMMUNITY_NAME = 'Sayloom Community'
