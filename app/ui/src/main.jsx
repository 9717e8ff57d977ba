import { render } from 'preact';
import { App } from './App.jsx';
import { ToastProvider } from './components/toast.jsx';
import './style.css';

render(
  <ToastProvider>
    <App />
  </ToastProvider>,
  document.getElementById('root'),
);
