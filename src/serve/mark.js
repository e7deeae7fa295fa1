// Marks in a library's page the words of the search it was opened from, as the desktop
// viewer does; the page itself is served as it is, this script beside it.
(function () {
  'use strict';
  var me = document.currentScript;
  var words = [];
  try {
    words = JSON.parse(me.getAttribute('data-words') || '[]');
  } catch (e) {
    return;
  }
  var fragments = me.getAttribute('data-fragments') === '1';
  var highlight = /* HIGHLIGHT */ null;
  var run = function () {
    highlight(words, fragments);
  };
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', run);
  } else {
    run();
  }
}());
