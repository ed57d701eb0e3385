import { resolve } from 'node:path'
import { defineConfig } from 'vite'
import react from '@vitejs/plugin-react'
import tailwindcss from '@tailwindcss/vite'

// The pages run under a strict content-security policy: no inline scripts, no data: URIs,
// no injected style elements. Everything lands as hashed files under assets/.
export default defineConfig({
  root: import.meta.dirname,
  base: '/',
  plugins: [react(), tailwindcss()],
  define: {
    __SAYLOOM_WEB_SERVICE_ORIGIN__: JSON.stringify(process.env.SAYLOOM_WEB_SERVICE_ORIGIN || 'https://app.sayloom.com'),
    __SAYLOOM_STREAMER_ACCOUNT_DIGEST__: JSON.stringify(process.env.SAYLOOM_STREAMER_ACCOUNT_DIGEST || ''),
    __SAYLOOM_COMMUNITY_INVITE__: JSON.stringify(process.env.SAYLOOM_COMMUNITY_INVITE || 'https://discord.gg/sayloom'),
  },
  build: {
    outDir: process.env.SAYLOOM_UI_OUT_DIR ?? resolve(import.meta.dirname, 'dist'),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, 'index.html'),
        pill: resolve(import.meta.dirname, 'pill.html'),
      },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/globals-[hash].js',
        // One chunk shared by both pages: the libraries, the shell client and the shared code.
        codeSplitting: {
          groups: [{ name: 'globals', test: /node_modules|[\\/]ui[\\/]shared[\\/]/ }],
        },
        assetFileNames: (info) =>
          (info.names ?? []).some((n) => n.endsWith('.css'))
            ? 'assets/globals-[hash][extname]'
            : 'assets/[name]-[hash][extname]',
      },
    },
  },
})
