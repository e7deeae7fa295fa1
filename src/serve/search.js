// The index's words follow the typing, as the index window's list does: the words that
// start with the last word typed, offered under the search box. The page works without it.
(function () {
  'use strict';
  var box = document.querySelector('input[name=q]');
  var list = document.getElementById('words');
  if (!box || !list || !window.fetch) {
    return;
  }
  var lookup = box.form.getAttribute('data-lookup');
  var asked = 0;
  box.addEventListener('input', function () {
    var text = box.value;
    var cut = text.search(/[^\s&|\\"]*$/);
    var head = text.slice(0, cut);
    var last = text.slice(cut);
    var ticket = ++asked;
    if (!last) {
      list.replaceChildren();
      return;
    }
    fetch(lookup + encodeURIComponent(last))
      .then(function (answer) { return answer.ok ? answer.json() : null; })
      .then(function (answer) {
        if (ticket !== asked || !answer) {
          return;
        }
        list.replaceChildren.apply(list, answer.words.slice(0, 20).map(function (word) {
          var option = document.createElement('option');
          option.value = head + word.toLowerCase();
          return option;
        }));
      })
      .catch(function () {});
  });
}());
