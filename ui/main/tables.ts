export interface Choice {
  id: string
  name: string
  description: string
}

export const PROVIDERS: Choice[] = [
  { id: 'none', name: 'None', description: 'Raw transcription with no processing' },
  { id: 'sayloom', name: 'Sayloom Cloud', description: 'Process via Sayloom cloud backend' },
  { id: 'openai', name: 'OpenAI', description: 'Process via OpenAI API (uses your API key)' },
  { id: 'anthropic', name: 'Anthropic', description: 'Process via Anthropic API (uses your API key)' },
]

export const BUILT_IN_MODES: Choice[] = [
  { id: 'none', name: 'None', description: 'Raw transcription with no processing' },
  { id: 'clean-up', name: 'Clean Up', description: 'Fix grammar, punctuation, and filler words' },
  { id: 'professional-email', name: 'Professional Email', description: 'Transform speech into a professional email' },
  { id: 'chat-message', name: 'Chat Message', description: 'Casual but professional message for Teams or Slack' },
  { id: 'meeting-notes', name: 'Meeting Notes', description: 'Structured notes with key points and action items' },
  { id: 'bullet-points', name: 'Bullet Points', description: 'Convert speech into concise bullet points' },
  { id: 'status-update', name: 'Status Update', description: 'Formatted project or work status update' },
  { id: 'ticket', name: 'Ticket / Issue', description: 'Structured bug report or task description' },
]

export function providerLabel(id: string): string {
  return PROVIDERS.find((p) => p.id === id)?.name ?? id
}

export interface Language {
  code: string
  label: string
  nativeLabel: string
}

export const AUTO_LANGUAGE: Language = { code: 'auto', label: 'Auto-detect', nativeLabel: 'Auto-detect' }

const L = (code: string, label: string, nativeLabel: string): Language => ({ code, label, nativeLabel })

export const LANGUAGES: Language[] = [
  L('af', 'Afrikaans', 'Afrikaans'), L('sq', 'Albanian', 'Shqip'), L('am', 'Amharic', 'አማርኛ'),
  L('ar', 'Arabic', 'العربية'), L('hy', 'Armenian', 'Հայերեն'), L('as', 'Assamese', 'অসমীয়া'),
  L('az', 'Azerbaijani', 'Azərbaycan'), L('ba', 'Bashkir', 'Башҡортса'), L('eu', 'Basque', 'Euskara'),
  L('be', 'Belarusian', 'Беларуская'), L('bn', 'Bengali', 'বাংলা'), L('bs', 'Bosnian', 'Bosanski'),
  L('br', 'Breton', 'Brezhoneg'), L('bg', 'Bulgarian', 'Български'), L('my', 'Burmese', 'မြန်မာ'),
  L('yue', 'Cantonese', '粵語'), L('ca', 'Catalan', 'Català'), L('zh', 'Chinese', '中文'),
  L('hr', 'Croatian', 'Hrvatski'), L('cs', 'Czech', 'Čeština'), L('da', 'Danish', 'Dansk'),
  L('nl', 'Dutch', 'Nederlands'), L('en', 'English', 'English'), L('et', 'Estonian', 'Eesti'),
  L('fo', 'Faroese', 'Føroyskt'), L('fi', 'Finnish', 'Suomi'), L('fr', 'French', 'Français'),
  L('gl', 'Galician', 'Galego'), L('ka', 'Georgian', 'ქართული'), L('de', 'German', 'Deutsch'),
  L('el', 'Greek', 'Ελληνικά'), L('gu', 'Gujarati', 'ગુજરાતી'), L('ht', 'Haitian Creole', 'Kreyòl ayisyen'),
  L('ha', 'Hausa', 'Hausa'), L('haw', 'Hawaiian', 'ʻŌlelo Hawaiʻi'), L('he', 'Hebrew', 'עברית'),
  L('hi', 'Hindi', 'हिन्दी'), L('hu', 'Hungarian', 'Magyar'), L('is', 'Icelandic', 'Íslenska'),
  L('id', 'Indonesian', 'Bahasa Indonesia'), L('it', 'Italian', 'Italiano'), L('ja', 'Japanese', '日本語'),
  L('jw', 'Javanese', 'Basa Jawa'), L('kn', 'Kannada', 'ಕನ್ನಡ'), L('kk', 'Kazakh', 'Қазақша'),
  L('km', 'Khmer', 'ខ្មែរ'), L('ko', 'Korean', '한국어'), L('lo', 'Lao', 'ລາວ'),
  L('la', 'Latin', 'Latina'), L('lv', 'Latvian', 'Latviešu'), L('ln', 'Lingala', 'Lingála'),
  L('lt', 'Lithuanian', 'Lietuvių'), L('lb', 'Luxembourgish', 'Lëtzebuergesch'), L('mk', 'Macedonian', 'Македонски'),
  L('mg', 'Malagasy', 'Malagasy'), L('ms', 'Malay', 'Bahasa Melayu'), L('ml', 'Malayalam', 'മലയാളം'),
  L('mt', 'Maltese', 'Malti'), L('mi', 'Maori', 'Te Reo Māori'), L('mr', 'Marathi', 'मराठी'),
  L('mn', 'Mongolian', 'Монгол'), L('ne', 'Nepali', 'नेपाली'), L('no', 'Norwegian', 'Norsk'),
  L('nn', 'Norwegian Nynorsk', 'Nynorsk'), L('oc', 'Occitan', 'Occitan'), L('ps', 'Pashto', 'پښتو'),
  L('fa', 'Persian', 'فارسی'), L('pl', 'Polish', 'Polski'), L('pt', 'Portuguese', 'Português'),
  L('pa', 'Punjabi', 'ਪੰਜਾਬੀ'), L('ro', 'Romanian', 'Română'), L('ru', 'Russian', 'Русский'),
  L('sa', 'Sanskrit', 'संस्कृतम्'), L('sr', 'Serbian', 'Српски'), L('sn', 'Shona', 'chiShona'),
  L('sd', 'Sindhi', 'سنڌي'), L('si', 'Sinhala', 'සිංහල'), L('sk', 'Slovak', 'Slovenčina'),
  L('sl', 'Slovenian', 'Slovenščina'), L('so', 'Somali', 'Soomaali'), L('es', 'Spanish', 'Español'),
  L('su', 'Sundanese', 'Basa Sunda'), L('sw', 'Swahili', 'Kiswahili'), L('sv', 'Swedish', 'Svenska'),
  L('tl', 'Tagalog', 'Tagalog'), L('tg', 'Tajik', 'Тоҷикӣ'), L('ta', 'Tamil', 'தமிழ்'),
  L('tt', 'Tatar', 'Татарча'), L('te', 'Telugu', 'తెలుగు'), L('th', 'Thai', 'ไทย'),
  L('bo', 'Tibetan', 'བོད་ཡིག'), L('tr', 'Turkish', 'Türkçe'), L('tk', 'Turkmen', 'Türkmençe'),
  L('uk', 'Ukrainian', 'Українська'), L('ur', 'Urdu', 'اردو'), L('uz', 'Uzbek', 'Oʻzbekcha'),
  L('vi', 'Vietnamese', 'Tiếng Việt'), L('cy', 'Welsh', 'Cymraeg'), L('yi', 'Yiddish', 'ייִדיש'),
  L('yo', 'Yoruba', 'Yorùbá'),
]

export function findLanguage(code: string): Language | undefined {
  if (code === 'auto') return AUTO_LANGUAGE
  return LANGUAGES.find((l) => l.code === code)
}
