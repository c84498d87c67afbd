// The join page: the server makes the pupil's name a file name, tells when
// another pupil has it already, and gives the token that the lesson's page
// sends its lines with; the token stays in this browser.
'use strict';

(function () {
  const JOINED = 'kverti.class';
  const $ = (id) => document.getElementById(id);

  function lesson(joined) {
    const query = new URLSearchParams({ lesson: joined.lesson, protocol: joined.protocol, class: '' });
    window.location.href = 'index.html?' + query.toString();
  }

  let joined = null;
  try { joined = JSON.parse(window.localStorage.getItem(JOINED)); } catch (error) { joined = null; }
  if (joined && joined.token) {
    $('join-form').hidden = true;
    $('again').hidden = false;
    $('again-name').textContent = joined.name;
  }
  $('go-on').addEventListener('click', () => lesson(joined));
  $('someone-else').addEventListener('click', () => {
    window.localStorage.removeItem(JOINED);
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
          ? 'Напишите фамилию и имя буквами.' : 'Войти не удалось: ' + (answer.error || response.status);
        return;
      }
      const mine = { token: answer.token, name: answer.name, protocol: answer.protocol, lesson: answer.lesson };
      window.localStorage.setItem(JOINED, JSON.stringify(mine));
      window.localStorage.removeItem('kverti.class.done');
      if (answer.renamed) {
        // Two pupils of one name: the second is told the name of the protocol.
        $('join-form').hidden = true;
        $('message').textContent = 'Такое имя в классе уже есть. Ваш протокол называется «' + answer.name +
          '»; скажите это учителю.';
        const go = document.createElement('button');
        go.id = 'go-renamed';
        go.textContent = 'Понятно, начать урок';
        go.addEventListener('click', () => lesson(mine));
        $('message').after(go);
        return;
      }
      lesson(mine);
    } catch (error) {
      $('message').textContent = 'Нет связи с сервером класса. Попробуйте ещё раз.';
    } finally {
      $('join').disabled = false;
    }
  });
})();
