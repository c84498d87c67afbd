// The pages' language, Russian or English: the one the reader chose with
// the switch (kept in the browser's storage, kverti-storage.js, which comes
// before this script), else the first of the
// browser's languages that is one of them, else Russian. The pages are
// written in Russian; kverti-texts.js, which the build makes from
// po/pages/en.po, gives each text its English form. The static texts of a
// page (its text, titles, placeholders and labels) are translated when the
// page has loaded; the scripts put their texts through kvertiLanguage.t.
(() => {
  const storage = window.kvertiStorage;
  const english = window.kvertiEnglishTexts || {};

  function kept() {
    const value = storage ? storage.get(storage.keys.language) : null;
    return value === 'ru' || value === 'en' ? value : null;
  }

  function fromBrowser() {
    const wanted = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ''];
    for (const tag of wanted) {
      const code = String(tag).slice(0, 2).toLowerCase();
      if (code === 'ru' || code === 'en') return code;
    }
    return 'ru';
  }

  const language = kept() || fromBrowser();

  // The text in the page's language, {0}, {1}, ... replaced by the values.
  function t(russian, ...values) {
    const text = language === 'en' && Object.hasOwn(english, russian) ? english[russian] : russian;
    return text.replace(/\{(\d)\}/g, (whole, k) => (Number(k) < values.length ? String(values[Number(k)]) : whole));
  }

  const ATTRIBUTES = ['title', 'placeholder', 'aria-label', 'alt', 'aria-description', 'data-title'];

  // Translates the texts under `root` that the catalog holds, keeping the
  // blanks around each; a text it lacks (a name, a file) stays as it is.
  function translateTree(root) {
    if (language !== 'en' || !root) return;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const parent = node.parentNode;
      if (parent && (parent.nodeName === 'SCRIPT' || parent.nodeName === 'STYLE')) continue;
      const text = node.nodeValue;
      const core = text.trim();
      if (core && Object.hasOwn(english, core)) node.nodeValue = text.replace(core, english[core]);
    }
    const elements = root.querySelectorAll ? root.querySelectorAll('*') : [];
    for (const element of [root, ...elements]) {
      if (!element.getAttribute) continue;
      for (const name of ATTRIBUTES) {
        const value = element.getAttribute(name);
        if (value && Object.hasOwn(english, value.trim())) element.setAttribute(name, english[value.trim()]);
      }
    }
  }

  // The switch: a button that names the other language and reloads the
  // page in it.
  function addSwitch() {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'language-switch';
    button.className = 'language-switch';
    button.lang = language === 'en' ? 'ru' : 'en';
    button.textContent = language === 'en' ? 'Русский' : 'English';
    button.title = language === 'en' ? 'Страница по-русски' : 'This page in English';
    button.style.cssText = 'position:fixed;top:4px;right:4px;z-index:1000;font-size:small';
    button.addEventListener('click', () => {
      // Without storage the choice cannot be kept, and the page stays as it is.
      if (storage && storage.set(storage.keys.language, language === 'en' ? 'ru' : 'en')) location.reload();
    });
    document.body.append(button);
  }

  document.documentElement.lang = language;
  window.kvertiLanguage = { language, t, translateTree };
  const start = () => {
    document.title = t(document.title);
    translateTree(document.body);
    addSwitch();
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
