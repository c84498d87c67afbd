// The join page: the server makes the pupil's name a file name, tells when
// another pupil has it already, and gives the token that the lesson's page
// sends its lines with; the token stays in this browser.
'use strict';

(function () {
  const { t } = window.kvertiLanguage;  // kverti-i18n.js
  const storage = window.kvertiStorage;  // kverti-storage.js
  const $ = (id) => document.getElementById(id);

  function lesson(joined) {
    const query = new URLSearchParams({ lesson: joined.lesson, protocol: joined.protocol, class: '' });
    window.location.href = 'index.html?' + query.toString();
  }

  const joined = storage.getJson(storage.keys.joined);
  if (joined && joined.token) {
    $('join-form').hidden = true;
    $('again').hidden = false;
    $('again-name').textContent = joined.name;
  }
  $('go-on').addEventListener('click', () => lesson(joined));
  $('someone-else').addEventListener('click', () => {
    storage.remove(storage.keys.joined);
    $('again').hidden = true;
    $('join-form').hidden = false;
  });

  $('join-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    $('join').disabled = true;
    try {
      const response = await fetch('api/join', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ name: $('name').value, class: $('class').value }),
      });
      const answer = await response.json();
      if (!response.ok) {
        $('message').textContent = response.status === 400
          ? t('Напишите фамилию и имя буквами.') : t('Войти не удалось: {0}', answer.error || response.status);
        return;
      }
      const mine = { token: answer.token, name: answer.name, protocol: answer.protocol, lesson: answer.lesson };
      if (!storage.set(storage.keys.joined, JSON.stringify(mine))) throw new Error('the storage keeps nothing');
      storage.remove(storage.keys.answered);
      if (answer.renamed) {
        // Two pupils of one name: the second is told the name of the protocol.
        $('join-form').hidden = true;
        $('message').textContent = t('Такое имя в классе уже есть. Ваш протокол называется «{0}»; ' +
          'скажите это учителю.', answer.name);
        const go = document.createElement('button');
        go.id = 'go-renamed';
        go.textContent = t('Понятно, начать урок');
        go.addEventListener('click', () => lesson(mine));
        $('message').after(go);
        return;
      }
      lesson(mine);
    } catch (error) {
      $('message').textContent = t('Нет связи с сервером класса. Попробуйте ещё раз.');
    } finally {
      $('join').disabled = false;
    }
  });
})();
